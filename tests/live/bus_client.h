// A client of the automation interface with a connection of its own, whose
// calls wait in an event loop so that an instance in the same process can
// answer them.
#pragma once

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QEventLoop>
#include <QFile>

#include <optional>
#include <ostream>

#include "document/automation.h"
#include "tests/support/gui_env.h"

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

inline const QString kProps = QStringLiteral("org.freedesktop.DBus.Properties");

class BusClient {
public:
    explicit BusClient(const QString& name)
        : m_strName(name), m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name))
    {
    }
    ~BusClient() { Leave(); }
    BusClient(const BusClient&) = delete;
    BusClient& operator=(const BusClient&) = delete;

    void Leave()
    {
        if (!m_bus)
            return;
        m_bus.reset();
        QDBusConnection::disconnectFromBus(m_strName);
    }
    QString UniqueName() const { return m_bus->baseService(); }
    QDBusConnection& Bus() { return *m_bus; }

    // timeoutMs -1: the bus library's own (25 s).
    QDBusMessage Send(const QDBusMessage& msg, int timeoutMs = -1)
    {
        QDBusPendingCallWatcher watcher(m_bus->asyncCall(msg, timeoutMs));
        if (!watcher.isFinished()) {
            QEventLoop loop;
            QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return watcher.reply();
    }
    QDBusMessage Call(const QString& service, const QString& iface, const QString& member,
                      const QVariantList& args = {}, int timeoutMs = -1)
    {
        QDBusMessage msg = QDBusMessage::createMethodCall(service, QLatin1String(kAutomationPath), iface, member);
        msg.setArguments(args);
        return Send(msg, timeoutMs);
    }
    QDBusMessage Server(const QString& service, const QString& member, const QVariantList& args = {},
                        int timeoutMs = -1)
    {
        return Call(service, QLatin1String(kAutomationInterface), member, args, timeoutMs);
    }
    QDBusMessage Get(const QString& service, const QString& name)
    {
        return Call(service, kProps, QStringLiteral("Get"), {QLatin1String(kAutomationInterface), name});
    }
    QDBusMessage Set(const QString& service, const QString& name, const QVariant& value)
    {
        return Call(service, kProps, QStringLiteral("Set"),
                    {QLatin1String(kAutomationInterface), name, QVariant::fromValue(QDBusVariant(value))});
    }
    bool HasOwner(const QString& name) { return m_bus->interface()->isServiceRegistered(name).value(); }
    QString Owner(const QString& name) { return m_bus->interface()->serviceOwner(name).value(); }

private:
    QString m_strName;
    std::optional<QDBusConnection> m_bus;
};

// The value of a property reply, or the first result of a method reply.
inline QVariant Result(const QDBusMessage& reply)
{
    QVariant v = reply.arguments().value(0);
    if (v.canConvert<QDBusVariant>())
        return qvariant_cast<QDBusVariant>(v).variant();
    return v;
}

// A file's bytes, or "<missing>" when it cannot be read (unlike an empty file).
inline QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
