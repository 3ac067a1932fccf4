/*
 * Answers D-Bus calls from inside the event loop that RunNullServer runs. Each method call gets
 * one boolean reply, and the first one also ties the process's life to its caller. Open must come
 * before Append, since both share one file.
 */
#include "bench/live/null_server.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QFile>

#include "document/automation.h"

namespace {

class CNullServer : public QDBusVirtualObject {
public:
    explicit CNullServer(const QDBusConnection& bus) : m_bus(bus) {}

    QString introspect(const QString&) const override { return QString(); }

    bool handleMessage(const QDBusMessage& msg, const QDBusConnection&) override
    {
        if (msg.type() != QDBusMessage::MethodCallMessage)
            return false;
        // Only the first caller is watched; later calls find m_watcher set.
        if (!m_watcher)
            BindClient(msg.service());
        const QString arg = msg.arguments().value(0).toString();
        // Stays false for an unknown member, which is answered too, not refused with an error.
        bool ok = false;
        if (msg.member() == QLatin1String("Open")) {
            m_file.close();
            m_file.setFileName(arg);
            // Unbuffered, so a text has been handed to the system before its reply goes out.
            ok = m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
        } else if (msg.member() == QLatin1String("Append")) {
            const QByteArray bytes = arg.toUtf8();
            // Compares UTF-8 bytes, not characters: "é\n" is 2 characters but 3 bytes. Without an
            // open file write gives -1, hence false.
            ok = m_file.write(bytes) == bytes.size();
        }
        m_bus.send(msg.createReply(QVariant(ok)));
        return true;
    }

private:
    void BindClient(const QString& client)
    {
        m_bus.unregisterService(QLatin1String(kAutomationService));
        m_watcher = new QDBusServiceWatcher(client, m_bus, QDBusServiceWatcher::WatchForUnregistration,
                                            QCoreApplication::instance());
        QObject::connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, QCoreApplication::instance(),
                         &QCoreApplication::quit);
    }

    QDBusConnection m_bus;
    QDBusServiceWatcher* m_watcher = nullptr;
    QFile m_file;
};

}  // namespace

int RunNullServer()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    CNullServer server(bus);
    // The object goes first, so that a call arriving by the name finds it.
    if (!bus.registerVirtualObject(QLatin1String(kAutomationPath), &server, QDBusConnection::SingleNode)
        || !bus.registerService(QLatin1String(kAutomationService)))
        return 1;
    return QCoreApplication::exec();
}
