#include "document/automation_relay.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <atomic>
#include <limits>

namespace {

// Calls may wait for the instance to index a large file; they must not time out.
constexpr int kNoTimeout = std::numeric_limits<int>::max();
// How long an instance may take to start before its client is told it failed.
constexpr int kStartLimitMs = 60000;

}  // namespace

// Relay and started instance each compute this name from the same connection name, so they must
// agree: ":1.42" gives "Zabo.Relayed.L_1_42".
QString RelayInstanceName(const QString& relayConnection)
{
    QString element = relayConnection;
    element.replace(QLatin1Char(':'), QLatin1Char('_')).replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("Zabo.Relayed.L") + element;
}

CAutomationRelay::CAutomationRelay(const QDBusConnection& bus, const QString& program, QObject* parent)
    : QObject(parent),
      m_bus(bus),
      m_strLinkName([] {
          // connectToBus hands back the existing connection for a name already in use, so each
          // relay needs a fresh number to get its own.
          static std::atomic<int> s_nLinks{0};
          return QStringLiteral("zabo-relay-%1").arg(++s_nLinks);
      }()),
      m_link(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_strLinkName))
{
    if (!m_link.isConnected()) {
        m_bFailed = true;
        return;
    }
    m_strInstance = RelayInstanceName(m_link.baseService());
    // Watching starts before the process does, so the registration cannot slip by unseen.
    auto* watcher = new QDBusServiceWatcher(m_strInstance, m_link, QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, &CAutomationRelay::OnInstanceReady);
    QProcess process;
    process.setProgram(program);
    process.setArguments({QStringLiteral("-Automation")});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kRelayClientVariable), m_link.baseService());
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    // Detached, so the instance outlives the local QProcess.
    if (!process.startDetached()) {
        m_bFailed = true;
        return;
    }
    QTimer::singleShot(kStartLimitMs, this, [this] {
        if (!m_bReady)
            FailWaiting(QStringLiteral("the zabo instance for this client did not start"));
    });
}

CAutomationRelay::~CAutomationRelay()
{
    // Leaving the bus tells the started instance that its client has gone.
    QDBusConnection::disconnectFromBus(m_strLinkName);
}

void CAutomationRelay::Forward(const QDBusMessage& msg)
{
    if (m_bFailed) {
        m_bus.send(msg.createErrorReply(QDBusError::Failed, QStringLiteral("no zabo instance could start for this client")));
        return;
    }
    if (!m_bReady) {
        m_waiting.push_back(msg);
        return;
    }
    Send(msg);
}

void CAutomationRelay::OnInstanceReady()
{
    // An instance that registers after the time limit is ignored: its waiting calls have already
    // been answered with errors.
    if (m_bReady || m_bFailed)
        return;
    m_bReady = true;
    while (!m_waiting.empty()) {
        Send(m_waiting.front());
        m_waiting.pop_front();
    }
}

void CAutomationRelay::Send(const QDBusMessage& msg)
{
    // A new message is needed for the new destination; the original is kept in the callback, since
    // the reply must answer that one.
    QDBusMessage call = QDBusMessage::createMethodCall(m_strInstance, msg.path(), msg.interface(), msg.member());
    call.setArguments(msg.arguments());
    auto* watcher = new QDBusPendingCallWatcher(m_link.asyncCall(call, kNoTimeout), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, msg](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusMessage reply = done->reply();
        if (reply.type() == QDBusMessage::ErrorMessage)
            m_bus.send(msg.createErrorReply(reply.errorName(), reply.errorMessage()));
        else
            m_bus.send(msg.createReply(reply.arguments()));
    });
}

void CAutomationRelay::FailWaiting(const QString& why)
{
    // Set for good, so later calls get an error at once in Forward.
    m_bFailed = true;
    for (const QDBusMessage& msg : m_waiting)
        m_bus.send(msg.createErrorReply(QDBusError::Failed, why));
    m_waiting.clear();
}
