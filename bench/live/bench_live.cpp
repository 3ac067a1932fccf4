// Live-log figures through the automation interface, with zabo's window
// shown (under Xvfb when there is one, else offscreen):
// - calls per second from one client: reads of hWnd (the bus and the
//   instance's loop alone), and appends of one line each with auto-scroll off
//   and on, waiting for each answer and with 32 calls on their way;
// - zabo-tail saving a 100 MB stream that reaches it through a pipe into its
//   file (while the zabo it starts follows the file), next to cat writing
//   the same stream into a file: the time until each has written every byte
//   and ended; the window zabo-tail starts is not waited for.
// It runs itself on a session bus and settings of its own.
//   bench_live [APPENDS] [MEGABYTES]   (default 20000 appends, 100 MB)
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "bench_tools.h"
#include "document/automation.h"
#include "platform/profile.h"
#include "posix/retry_io.h"

extern char** environ;

namespace {

constexpr char kInner[] = "ZABO_BENCH_LIVE_INNER";
constexpr size_t kAhead = 32;
constexpr int kRuns = 5;

[[noreturn]] void Die(const QString& text)
{
    std::fprintf(stderr, "bench_live: %s\n", text.toLocal8Bit().constData());
    std::exit(1);
}

// Runs this program again inside a bus (and an X server) of its own.
int RunOnPrivateBus(const QStringList& args)
{
    QTemporaryDir home;
    home.setAutoRemove(false);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kInner), QStringLiteral("1"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("ZABO_BENCH_TMP"), home.path());
    QStringList command = {QStringLiteral("dbus-run-session"), QStringLiteral("--"),
                           QCoreApplication::applicationFilePath()};
    command += args;
    if (!QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        command = QStringList{QStringLiteral("xvfb-run"), QStringLiteral("-a"), QStringLiteral("-s"),
                              QStringLiteral("-screen 0 1280x1024x24")}
                  + command;
        std::printf("window: shown under Xvfb\n");
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        std::printf("window: offscreen (no Xvfb)\n");
    }
    std::fflush(stdout);
    QProcess inner;
    inner.setProcessEnvironment(env);
    inner.setProcessChannelMode(QProcess::ForwardedChannels);
    inner.start(command.takeFirst(), command);
    if (!inner.waitForStarted() || !inner.waitForFinished(-1))
        Die(QStringLiteral("cannot run %1").arg(command.join(QLatin1Char(' '))));
    // Instances that lost the bus with it may still be writing their settings.
    for (int i = 0; i < 20 && !QDir(home.path()).removeRecursively(); ++i)
        QThread::msleep(100);
    return inner.exitStatus() == QProcess::NormalExit ? inner.exitCode() : 1;
}

// The client's own connection, so that it can leave the bus and its instance
// close while this program still watches the bus.
const QString kClientConnection = QStringLiteral("client");

QDBusConnection ClientBus()
{
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, kClientConnection);
}

// Until every instance has left the bus, its settings written.
void WaitForInstancesToEnd()
{
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    for (int i = 0; i < 3000 && bus->registeredServiceNames().value().size() > 2; ++i)
        QThread::msleep(10);  // only the bus and this program
}

QDBusMessage Call(const QString& service, const QString& iface, const QString& member,
                  const QVariantList& args)
{
    QDBusMessage msg = QDBusMessage::createMethodCall(service, QLatin1String(kAutomationPath), iface, member);
    msg.setArguments(args);
    QDBusMessage reply = ClientBus().call(msg, QDBus::Block, 120000);
    if (reply.type() == QDBusMessage::ErrorMessage)
        Die(QStringLiteral("%1: %2").arg(member, reply.errorMessage()));
    return reply;
}

const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

double ReadsPerSecond(const QString& instance, int count)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i)
        Call(instance, kProperties, QStringLiteral("Get"), {QLatin1String(kAutomationInterface), QStringLiteral("hWnd")});
    return count / (timer.nsecsElapsed() / 1e9);
}

bool Appended(const QDBusMessage& reply)
{
    if (reply.type() == QDBusMessage::ErrorMessage)
        Die(QStringLiteral("Append: %1").arg(reply.errorMessage()));
    return reply.arguments().value(0).toBool();
}

// One line per call; with inFlight > 1 the client sends on without waiting
// for that many answers.
double AppendsPerSecond(const QString& instance, bool autoScroll, int count, size_t inFlight = 1)
{
    Call(instance, kProperties, QStringLiteral("Set"),
         {QLatin1String(kAutomationInterface), QStringLiteral("bAutoScroll"),
          QVariant::fromValue(QDBusVariant(autoScroll))});
    QDBusConnection bus = ClientBus();
    std::deque<QDBusPendingCall> calls;
    auto settle = [&](size_t keep) {
        for (; calls.size() > keep; calls.pop_front()) {
            calls.front().waitForFinished();
            if (!Appended(calls.front().reply()))
                Die(QStringLiteral("Append refused"));
        }
    };
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        QDBusMessage msg = QDBusMessage::createMethodCall(instance, QLatin1String(kAutomationPath),
                                                          QLatin1String(kAutomationInterface),
                                                          QStringLiteral("Append"));
        msg << QStringLiteral("2026-12-05 12:00:00.%1 INFO  [worker-%2] request %3 accepted\r\n")
                   .arg(i % 1000, 3, 10, QLatin1Char('0'))
                   .arg(i % 64, 2, 10, QLatin1Char('0'))
                   .arg(i);
        // A client that waits for each answer blocks in the call, as the read of hWnd does.
        if (inFlight == 1) {
            if (!Appended(bus.call(msg, QDBus::Block, 120000)))
                Die(QStringLiteral("Append refused"));
            continue;
        }
        calls.push_back(bus.asyncCall(msg, 120000));
        settle(inFlight - 1);
    }
    settle(0);
    return count / (timer.nsecsElapsed() / 1e9);
}

// Points the activation name at program and waits until the bus has reread it.
void ActivateProgram(const QString& program)
{
    if (!RenewActivationFile(program))
        Die(QStringLiteral("cannot write the activation file"));
    QDBusConnection::sessionBus().interface()->call(QStringLiteral("ReloadConfig"));
}

// Runs args with the stream written into its standard input through a pipe,
// as a program's output reaches the next one in a pipeline; its standard
// output goes to out. The seconds from its start to its exit.
double TimeFed(const std::vector<std::string>& args, const QByteArray& stream, const QString& out)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        Die(QStringLiteral("pipe"));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, QFile::encodeName(out).constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (err != 0)
        Die(QStringLiteral("cannot start %1").arg(argv[0]));
    if (WriteFull(fds[1], stream.constData(), stream.size()) != static_cast<size_t>(stream.size()))
        Die(QStringLiteral("%1 stopped reading").arg(argv[0]));
    ::close(fds[1]);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Die(QStringLiteral("%1 failed").arg(argv[0]));
    return timer.nsecsElapsed() / 1e9;
}

// Ends the zabo windows that zabo-tail started on out: the processes whose
// arguments end in "--tail -- out".
void CloseViewersOf(const QString& out)
{
    const QByteArray tailOf = "--tail\0--\0" + QFile::encodeName(out) + '\0';
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (pid.toInt() > 0 && cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().endsWith(tailOf))
            ::kill(pid.toInt(), SIGTERM);
    }
}

// zabo-tail ends with its input, once every byte is in the file; the window
// it starts comes up meanwhile and is not waited for, as in a pipeline.
double TimeTail(const QByteArray& stream, const QString& out)
{
    QFile::remove(out);
    const double seconds = TimeFed({ZABO_TAIL_BINARY, QFile::encodeName(out).toStdString()}, stream,
                                   QStringLiteral("/dev/null"));
    QFile saved(out);
    if (!saved.open(QIODevice::ReadOnly) || saved.readAll() != stream)
        Die(QStringLiteral("zabo-tail did not save the stream as it came"));
    CloseViewersOf(out);
    return seconds;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (qEnvironmentVariableIsEmpty(kInner))
        return RunOnPrivateBus(args);
    const int appends = args.value(0, QStringLiteral("20000")).toInt();
    const qint64 megabytes = args.value(1, QStringLiteral("100")).toLongLong();
    const QDir tmp(qEnvironmentVariable("ZABO_BENCH_TMP"));

    WriteProfileString(Settings::FaceName, "DejaVu Sans Mono");  // the same font as the other benchmarks
    ActivateProgram(QStringLiteral(ZABO_BINARY));
    const QString log = tmp.filePath(QStringLiteral("appends.log"));
    QDBusMessage opened = Call(QLatin1String(kAutomationService), QLatin1String(kAutomationInterface),
                               QStringLiteral("Open"), {log});
    const QString instance = opened.service();
    // One pass to settle the window and the caches.
    AppendsPerSecond(instance, true, appends / 10);
    const double reads = ReadsPerSecond(instance, appends);
    const double off = AppendsPerSecond(instance, false, appends);
    const double offAhead = AppendsPerSecond(instance, false, appends, kAhead);
    const double onAhead = AppendsPerSecond(instance, true, appends, kAhead);
    const double on = AppendsPerSecond(instance, true, appends);
    std::printf("calls per second, one client, read of hWnd, waiting for each answer: %8.0f\n", reads);
    std::printf("appends per second, one line per call, waiting for each answer (bound by that round trip):\n");
    std::printf("  auto-scroll off: %8.0f  (%.2f x the read)\n", off, off / reads);
    std::printf("  auto-scroll on:  %8.0f  (%.2f x the read)\n", on, on / reads);
    std::printf("appends per second, one line per call, %zu calls on their way:\n", kAhead);
    std::printf("  auto-scroll off: %8.0f\n", offAhead);
    std::printf("  auto-scroll on:  %8.0f  (target >= 5000)\n", onAhead);
    QDBusConnection::disconnectFromBus(kClientConnection);  // the instance closes
    WaitForInstancesToEnd();
    std::fflush(stdout);

    // Both fed the same bytes through a pipe, the best of kRuns runs each.
    const QByteArray stream = QByteArray::fromStdString(MakeLogStream(static_cast<size_t>(megabytes) << 20));
    const QString catOut = tmp.filePath(QStringLiteral("cat.txt"));
    const QString tailOut = tmp.filePath(QStringLiteral("tail.log"));
    double cat = 1e30, tail = 1e30;
    for (int run = 0; run < kRuns; ++run) {
        cat = std::min(cat, TimeFed({"cat"}, stream, catOut));
        tail = std::min(tail, TimeTail(stream, tailOut));
    }
    std::printf("%lld MB stream through a pipe into a file, best of %d: cat %.3f s\n",
                static_cast<long long>(megabytes), kRuns, cat);
    std::printf("%lld MB stream, zabo-tail into a file it shows: %.3f s (%.1f MB/s), %.2f x cat  (target <= 1.5)\n",
                static_cast<long long>(megabytes), tail, megabytes / tail, tail / cat);
    std::fflush(stdout);
    return 0;
}
