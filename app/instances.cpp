/*
 * Sends and receives one session-bus signal that carries a window number from one process to the
 * others. Listen subscribes OnSignal, which drops the process's own signal and malformed ones and
 * hands the number to the callback. Broadcast is static and needs no earlier Listen.
 */
#include "app/instances.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace {

QString Path() { return QString::fromLatin1(kInstancesPath); }
QString Interface() { return QString::fromLatin1(kInstancesInterface); }
QString Signal() { return QString::fromLatin1(kTerminateAllSignal); }

}  // namespace

CInstances::CInstances(std::function<void(uint64_t window)> onTerminateAll, QObject* parent)
    : QObject(parent), m_onTerminateAll(std::move(onTerminateAll))
{
}

CInstances::~CInstances()
{
    // QtDBus removes a subscription only when these arguments equal those given to connect in
    // Listen.
    if (m_bListening)
        QDBusConnection::sessionBus().disconnect(QString(), Path(), Interface(), Signal(), this,
                                                 SLOT(OnSignal(QDBusMessage)));
}

bool CInstances::Listen()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // The empty service name accepts the signal from any sender on the bus.
    m_bListening = bus.connect(QString(), Path(), Interface(), Signal(), this, SLOT(OnSignal(QDBusMessage)));
    return m_bListening;
}

bool CInstances::Broadcast(uint64_t window)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage signal = QDBusMessage::createSignal(Path(), Interface(), Signal());
    // The cast makes the argument D-Bus type t, the only type OnSignal lets through.
    signal << static_cast<qulonglong>(window);
    if (!bus.send(signal))
        return false;
    // The bus handles one connection's messages in order: once it answers
    // this call, it has passed the signal on.
    QDBusMessage ping = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus.Peer"),
                                                       QStringLiteral("Ping"));
    // The reply is not examined: after an error or two seconds without an answer, Broadcast still
    // returns true.
    bus.call(ping, QDBus::Block, 2000);
    return true;
}

void CInstances::OnSignal(const QDBusMessage& message)
{
    // Our own signal comes back to us too; the sender closes by itself.
    if (message.service() == QDBusConnection::sessionBus().baseService())
        return;
    const QList<QVariant> args = message.arguments();
    if (args.size() != 1 || args[0].metaType().id() != QMetaType::ULongLong)
        return;
    m_onTerminateAll(args[0].toULongLong());
}
