#include "desktop/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "desktop/browser.h"
#include "desktop/desktopentry.h"
#include "platform/messages.h"
#include "posix/retry_io.h"
#include "text/splitstring.h"

namespace {

void WriteErrno(int fd, int err) { WriteRetried(fd, &err, sizeof err); }

// Starts argv through an intermediate child that exits at once, so the program
// is nobody's child here and needs no reaping. The exec error comes back over
// a close-on-exec pipe: end of file means the program runs. Returns 0 or errno.
int SpawnDetached(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) < 0)
        return errno;
    pid_t pid = ::fork();
    if (pid < 0) {
        int err = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        return err;
    }
    if (pid == 0) {
        ::close(fds[0]);
        pid_t grandchild = ::fork();
        if (grandchild < 0)
            WriteErrno(fds[1], errno);
        if (grandchild != 0)
            ::_exit(0);
        ::setsid();
        // Our descriptors and signal handling are not the program's.
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        ::execvp(argv[0], argv.data());
        WriteErrno(fds[1], errno);
        ::_exit(127);
    }
    ::close(fds[1]);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    int err = 0;
    const ssize_t got = ReadRetried(fds[0], &err, sizeof err);
    ::close(fds[0]);
    return got == static_cast<ssize_t>(sizeof err) ? err : 0;
}

std::string FitCommandLine(std::string command)
{
    return command.size() <= static_cast<size_t>(kMaxCommandLine) ? command : std::string();
}

// $BROWSER is a colon-separated list of commands in which "%s" stands for the
// address; we take the first.
std::string BrowserFromEnvironment(const std::string& list)
{
    size_t b = list.find_first_not_of(':');
    if (b == std::string::npos)
        return "";
    std::string command = list.substr(b, list.find(':', b) - b);
    if (size_t at = command.find("%s"); at != std::string::npos)
        command.replace(at, 2, "%1");
    return command;
}

// The command line of the handler xdg-mime named in its output; empty when
// it names none or its entry is not installed.
std::string HandlerCommand(const QByteArray& output)
{
    std::string id = output.toStdString();
    std::string entry = FindDesktopEntry(id.substr(0, id.find_first_of(";\r\n")));
    return entry.empty() ? std::string() : FitCommandLine(ExecToCommandLine(ReadDesktopExec(entry)));
}

// xdg-mime may wait on the desktop for seconds; after this it has none to give.
constexpr int kHandlerQueryMs = 10000;

}  // namespace

std::string GetDirectory(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(0, slash);
}

int RunCommand(const char* commandLine)
{
    std::vector<std::string> args;
    if (SplitString(args, commandLine, kCommandSeparators, true) < 0)
        return 0;
    return RunArguments(args, commandLine);
}

int RunArguments(const std::vector<std::string>& args, const char* commandLine)
{
    int err = args.empty() ? ENOENT : SpawnDetached(args);
    if (err != 0) {
        ErrorBox("%s を実行できません (error code %d)", commandLine, err);
        return 0;
    }
    return 1;
}

void LookUpBrowserCommand(QObject* context, std::function<void(const std::string& command)> done)
{
    if (const char* env = std::getenv("BROWSER"); env && *env) {
        QMetaObject::invokeMethod(
            context, [done, command = FitCommandLine(BrowserFromEnvironment(env))] { done(command); },
            Qt::QueuedConnection);
        return;
    }
    auto* query = new QProcess(context);
    query->setProcessChannelMode(QProcess::SeparateChannels);
    query->setStandardInputFile(QProcess::nullDevice());
    auto answer = [query, done](const std::string& command) {
        query->disconnect();
        query->deleteLater();
        done(command);
    };
    QObject::connect(query, &QProcess::finished, query, [query, answer](int code, QProcess::ExitStatus status) {
        answer(status == QProcess::NormalExit && code == 0 ? HandlerCommand(query->readAllStandardOutput())
                                                           : std::string());
    });
    QObject::connect(query, &QProcess::errorOccurred, query, [answer](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)  // xdg-mime is missing
            answer(std::string());
    });
    QTimer::singleShot(kHandlerQueryMs, query, [query] { query->kill(); });
    query->start(QStringLiteral("xdg-mime"),
                 {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/http")});
}
