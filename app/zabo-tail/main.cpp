// zabo-tail FILE: shows standard input live in a new zabo window that writes
// it to FILE. The window stays after the input ends; zabo-tail exits when the
// user closes it.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QFileInfo>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <vector>

#include "app/zabo-tail/pieces.h"
#include "doc/automation.h"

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
    bool renewed = false;
    for (int attempt = 0; attempt < 10; ++attempt) {
        QDBusMessage reply = bus.call(ServerCall(QLatin1String(kAutomationService), "Open", path),
                                      QDBus::Block, kNoTimeout);
        // Another client's instance had not yet given up the name: ask again.
        if (IsError(reply, QDBusError::AccessDenied))
            continue;
        // zabo has not run yet on this desktop: the one beside us serves.
        const QString sibling = QCoreApplication::applicationDirPath() + QStringLiteral("/zabo");
        if (IsError(reply, QDBusError::ServiceUnknown) && !renewed
            && QFileInfo(sibling).isExecutable() && RenewActivationFile(sibling)) {
            renewed = true;
            continue;
        }
        if (reply.type() == QDBusMessage::ErrorMessage) {
            Fail(QStringLiteral("cannot start zabo: %1").arg(reply.errorMessage()));
            return QString();
        }
        if (reply.arguments().value(0).toBool())
            return reply.service();
        Fail(QStringLiteral("zabo cannot open %1").arg(path));
        return QString();
    }
    Fail(QStringLiteral("no zabo instance answered"));
    return QString();
}

class CTail {
public:
    CTail(QDBusConnection& bus, const QString& instance) : m_bus(bus), m_strInstance(instance) {}

    // Reads standard input to its end; false when the window went away or
    // the input failed.
    bool Run();

private:
    bool Send(const QString& piece);
    bool Settle(size_t keep);

    QDBusConnection& m_bus;
    QString m_strInstance;
    std::deque<QDBusPendingCall> m_calls;
    bool m_bRefused = false;
};

bool CTail::Run()
{
    CTailPieces pieces;
    std::vector<char> buf(kReadBlock);
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            Fail(QStringLiteral("standard input: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
            return false;
        }
        if (n == 0)
            pieces.Finish();
        else
            pieces.Feed(buf.data(), static_cast<size_t>(n));
        while (pieces.HasPiece())
            if (!Send(pieces.TakePiece()))
                return false;
        if (n == 0)
            return Settle(0);
    }
}

bool CTail::Send(const QString& piece)
{
    m_calls.push_back(m_bus.asyncCall(ServerCall(m_strInstance, "Append", piece), kNoTimeout));
    return Settle(kInFlight);
}

// Waits for the oldest calls until at most keep are on their way.
bool CTail::Settle(size_t keep)
{
    while (m_calls.size() > keep) {
        QDBusPendingCall call = m_calls.front();
        m_calls.pop_front();
        call.waitForFinished();
        const QDBusMessage reply = call.reply();
        if (reply.type() == QDBusMessage::ErrorMessage) {
            Fail(QStringLiteral("the zabo window has gone (%1)").arg(reply.errorMessage()));
            return false;
        }
        // zabo has told the user why; the rest of the input still goes.
        if (!reply.arguments().value(0).toBool() && !m_bRefused) {
            m_bRefused = true;
            Fail(QStringLiteral("zabo refused part of the input"));
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 1 && (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
        std::printf("Usage: zabo-tail FILE\n"
                    "Shows standard input live in a new zabo window, which writes it to FILE.\n"
                    "When the input ends the window stays; zabo-tail exits once it is closed.\n");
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
    const QString instance = CreateInstance(bus, file.absoluteFilePath());
    if (instance.isEmpty())
        return 1;

    QDBusServiceWatcher watcher(instance, bus, QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, &app,
                     &QCoreApplication::quit);
    CTail tail(bus, instance);
    if (!tail.Run())
        return 1;
    // Leaving the bus would close the window: stay until the user has closed it.
    if (bus.interface()->isServiceRegistered(instance).value())
        app.exec();
    return 0;
}
