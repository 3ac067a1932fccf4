// zabo-tail FILE: shows standard input live in a new zabo window that writes
// it to FILE. The window stays after the input ends; zabo-tail exits when the
// user closes it.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "app/zabo-tail/pieces.h"
#include "document/automation.h"
#include "document/write_guard.h"
#include "desktop/signals.h"

namespace {

// Calls may wait on a message box in zabo; they must not time out under it.
constexpr int kNoTimeout = std::numeric_limits<int>::max();
// Appends on their way at once, so that reading, the bus and zabo overlap.
constexpr size_t kInFlight = 16;
constexpr size_t kReadBlock = 1 << 20;

void Fail(const QString& text)
{
    std::fprintf(stderr, "zabo-tail: %s\n", text.toLocal8Bit().constData());
}

QDBusMessage ServerCall(const QString& service, const char* member, const QString& arg)
{
    QDBusMessage msg = QDBusMessage::createMethodCall(service, QLatin1String(kAutomationPath),
                                                      QLatin1String(kAutomationInterface),
                                                      QLatin1String(member));
    msg << arg;
    return msg;
}

bool IsError(const QDBusMessage& reply, QDBusError::ErrorType type)
{
    return reply.type() == QDBusMessage::ErrorMessage
           && reply.errorName() == QDBusError::errorString(type);
}

// Creates an instance by activation and opens path in it; the reply names
// the instance. Empty after the reason has been told.
QString CreateInstance(QDBusConnection& bus, const QString& path)
{
    for (bool renewed = false;; renewed = true) {
        QDBusMessage reply = bus.call(ServerCall(QLatin1String(kAutomationService), "Open", path),
                                      QDBus::Block, kNoTimeout);
        // zabo has not run yet on this desktop: the one beside us serves.
        const QString sibling = QCoreApplication::applicationDirPath() + QStringLiteral("/zabo");
        if (IsError(reply, QDBusError::ServiceUnknown) && !renewed
            && QFileInfo(sibling).isExecutable() && RenewActivationFile(sibling))
            continue;
        if (reply.type() == QDBusMessage::ErrorMessage) {
            Fail(QStringLiteral("cannot start zabo: %1").arg(reply.errorMessage()));
            return QString();
        }
        if (reply.arguments().value(0).toBool())
            return reply.service();
        Fail(QStringLiteral("zabo cannot open %1").arg(path));
        return QString();
    }
}

// Carries standard input to the instance: reads when the input has data and
// fewer than kInFlight Appends await their answer, and ends when the input
// has ended and every Append is answered, or when the instance goes away.
class CTail : public QObject {
public:
    CTail(QDBusConnection& bus, const QString& instance);

    // Runs until the input has gone to zabo (true) or could not (false).
    bool Run();

private:
    void OnReadable();
    void EndOfInput();
    void SendPieces();
    void Send(const QString& piece);
    void OnReply(QDBusPendingCallWatcher* call);
    void OnInstanceGone();
    void Finish(bool ok);

    QDBusConnection& m_bus;
    QString m_strInstance;
    QDBusServiceWatcher m_watcher;
    QSocketNotifier m_input;
    QEventLoop m_loop;
    CTailPieces m_pieces;
    std::vector<char> m_buf = std::vector<char>(kReadBlock);
    size_t m_nInFlight = 0;
    bool m_bEof = false;
    bool m_bRefused = false;
    bool m_bOk = false;
};

CTail::CTail(QDBusConnection& bus, const QString& instance)
    : m_bus(bus),
      m_strInstance(instance),
      m_watcher(instance, bus, QDBusServiceWatcher::WatchForUnregistration),
      m_input(STDIN_FILENO, QSocketNotifier::Read)
{
    connect(&m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &CTail::OnInstanceGone);
    connect(&m_input, &QSocketNotifier::activated, this, &CTail::OnReadable);
    // The first Ctrl+C ends the input, as its end would (the window stays); a
    // second one ends zabo-tail and the window.
    CallOnSignals({SIGINT}, this, [this] { EndOfInput(); });
}

bool CTail::Run()
{
    // The instance may have gone before the watch was set.
    if (!m_bus.interface()->isServiceRegistered(m_strInstance).value())
        OnInstanceGone();
    else
        m_loop.exec();
    return m_bOk;
}

void CTail::OnReadable()
{
    const ssize_t n = ::read(STDIN_FILENO, m_buf.data(), m_buf.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (n < 0) {
        Fail(QStringLiteral("standard input: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        Finish(false);
        return;
    }
    if (n == 0) {
        EndOfInput();
        return;
    }
    m_pieces.Feed(m_buf.data(), static_cast<size_t>(n));
    SendPieces();
}

void CTail::EndOfInput()
{
    if (m_bEof)
        return;
    m_bEof = true;
    m_input.setEnabled(false);
    m_pieces.Finish();
    SendPieces();
}

void CTail::SendPieces()
{
    while (m_pieces.HasPiece())
        Send(m_pieces.TakePiece());
    if (m_bEof && m_nInFlight == 0)
        Finish(true);
}

void CTail::Send(const QString& piece)
{
    QDBusMessage msg = ServerCall(m_strInstance, "Append", piece);
    auto* call = new QDBusPendingCallWatcher(m_bus.asyncCall(msg, kNoTimeout), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, &CTail::OnReply);
    if (++m_nInFlight >= kInFlight)
        m_input.setEnabled(false);
}

void CTail::OnReply(QDBusPendingCallWatcher* call)
{
    call->deleteLater();
    --m_nInFlight;
    const QDBusMessage reply = call->reply();
    if (reply.type() == QDBusMessage::ErrorMessage) {
        Fail(QStringLiteral("the zabo window has gone (%1)").arg(reply.errorMessage()));
        Finish(false);
        return;
    }
    // zabo has told the user why; the rest of the input still goes.
    if (!reply.arguments().value(0).toBool() && !m_bRefused) {
        m_bRefused = true;
        Fail(QStringLiteral("zabo refused part of the input"));
    }
    if (m_bEof && m_nInFlight == 0)
        Finish(true);
    else if (!m_bEof && m_nInFlight < kInFlight)
        m_input.setEnabled(true);
}

void CTail::OnInstanceGone()
{
    Fail(QStringLiteral("the zabo window has gone"));
    Finish(false);
}

void CTail::Finish(bool ok)
{
    m_bOk = ok;
    m_input.setEnabled(false);
    disconnect(&m_watcher, nullptr, this, nullptr);
    m_loop.quit();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 1 && (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
        std::printf("Usage: zabo-tail FILE\n"
                    "Shows standard input live in a new zabo window, which writes it to FILE.\n"
                    "When the input ends the window stays; zabo-tail exits once it is closed.\n"
                    "Ctrl+C ends the input; a second Ctrl+C closes the window as well.\n");
        return 0;
    }
    if (args.size() != 1 || args[0].isEmpty()) {
        std::fprintf(stderr, "Usage: zabo-tail FILE\n");
        return 2;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        Fail(QStringLiteral("no D-Bus session bus"));
        return 1;
    }
    // The instance runs elsewhere: a relative name would be taken from its folder.
    const QFileInfo file(args[0]);
    // zabo would open these and then refuse every line without a word.
    if (file.exists() && (!file.isFile() || !file.isWritable())) {
        Fail(QStringLiteral("%1 is not a writable file").arg(args[0]));
        return 1;
    }
    // Another user could have planted the name in a shared folder such as /tmp.
    std::string where;
    const WriteRisk risk = CheckWritePath(QFile::encodeName(file.absoluteFilePath()).toStdString(), &where);
    if (risk != WriteRisk::None) {
        Fail(QStringLiteral("not writing to %1: it is a %2 another user owns in a shared folder")
                 .arg(QFile::decodeName(where.c_str()),
                      risk == WriteRisk::ForeignLink ? QStringLiteral("link") : QStringLiteral("file")));
        return 1;
    }
    const QString instance = CreateInstance(bus, file.absoluteFilePath());
    if (instance.isEmpty())
        return 1;

    if (!CTail(bus, instance).Run())
        return 1;
    std::signal(SIGINT, SIG_DFL);
    // Leaving the bus would close the window: stay until the user has closed it.
    QDBusServiceWatcher watcher(instance, bus, QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, &app,
                     &QCoreApplication::quit);
    if (bus.interface()->isServiceRegistered(instance).value())
        app.exec();
    return 0;
}
