// zabo-tail FILE: saves standard input to the end of FILE exactly as it
// arrives and shows FILE in a zabo window of its own, which follows it with
// auto-scroll on. zabo-tail ends with its input; the window stays.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/window_shown.h"
#include "document/input_copy.h"
#include "document/write_guard.h"
#include "posix/retry_io.h"

extern char** environ;

namespace {

// How long zabo-tail waits, once its input has ended, for its zabo to show
// a window (or to end without one).
constexpr int kShowWaitMs = 30000;

volatile sig_atomic_t g_interrupted = 0;

void OnInterrupt(int)
{
    g_interrupted = 1;
}

std::string AbsolutePath(const char* path)
{
    if (path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd))
        return path;
    return std::string(cwd) + "/" + path;
}

// The zabo beside this program (an installed pair, or the build folder's
// link), else the one on PATH.
std::string ViewerProgram()
{
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string beside(self, static_cast<size_t>(n));
        beside.erase(beside.rfind('/') + 1);
        beside += "zabo";
        if (::access(beside.c_str(), X_OK) == 0)
            return beside;
    }
    return "zabo";
}

bool IsSet(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && *value;
}

// Why a window of ours cannot be shown, before trying; null when it may be.
const char* NoDisplayReason()
{
    if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM"))
        return nullptr;
    return "there is no display (DISPLAY and WAYLAND_DISPLAY are unset)";
}

// The zabo that shows the file, and what it has told of its window.
class CViewer {
public:
    enum class Shown { Waiting, Yes, No };

    // Starts zabo on path in a session of its own, so that the terminal's
    // Ctrl+C and hang-up, meant for the pipeline, leave the window alone; nor
    // does it hold on to our output, which a caller may be reading to its end.
    explicit CViewer(const std::string& path);
    ~CViewer()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CViewer(const CViewer&) = delete;
    CViewer& operator=(const CViewer&) = delete;

    Shown State() const { return m_shown; }
    // The descriptor to wait on for the news, -1 once it has come.
    int Fd() const { return m_shown == Shown::Waiting ? m_fd : -1; }
    // Takes the news that has come on Fd().
    void TakeNews();
    // Waits up to ms for the news.
    void WaitForNews(int ms);

private:
    void NoWindow(const char* why);

    int m_fd = -1;
    Shown m_shown = Shown::Waiting;
};

CViewer::CViewer(const std::string& path)
{
    if (const char* why = NoDisplayReason()) {
        NoWindow(why);
        return;
    }
    // zabo tells on its end of the pair once its window is shown.
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        NoWindow(std::strerror(errno));
        return;
    }
    ::fcntl(pair[1], F_SETFD, 0);
    const std::string shownFd = std::string(kShownFdVariable) + "=" + std::to_string(pair[1]);
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, shownFd.c_str(), std::strlen(kShownFdVariable) + 1) != 0)
            env.push_back(*e);
    env.push_back(const_cast<char*>(shownFd.c_str()));
    env.push_back(nullptr);

    const std::string program = ViewerProgram();
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("--tail"),
                               const_cast<char*>("--"), const_cast<char*>(path.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_init(&attr);
    // The file size signal is ignored here only, for this program's writes.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(pair[1]);
    m_fd = pair[0];
    if (err != 0) {
        std::fprintf(stderr, "zabo-tail: cannot start %s: %s\n", program.c_str(), std::strerror(err));
        NoWindow("zabo did not start");
    }
}

void CViewer::TakeNews()
{
    char shown = 0;
    const ssize_t n = ReadRetried(m_fd, &shown, 1);
    if (n == 1)
        m_shown = Shown::Yes;
    else
        NoWindow("zabo ended before it showed one");
}

void CViewer::WaitForNews(int ms)
{
    struct pollfd news = {Fd(), POLLIN, 0};
    int ready;
    while ((ready = ::poll(&news, 1, ms)) < 0 && errno == EINTR) {
    }
    if (ready > 0)
        TakeNews();
    else if (m_shown == Shown::Waiting)
        NoWindow("zabo has shown none yet");
}

void CViewer::NoWindow(const char* why)
{
    m_shown = Shown::No;
    std::fprintf(stderr, "zabo-tail: no window could be shown: %s\n", why);
}

const char* RiskText(WriteRisk risk)
{
    switch (risk) {
    case WriteRisk::ForeignLink: return "it is a link another user owns in a folder others may write to";
    case WriteRisk::ForeignFile: return "it is a file another user owns in a folder others may write to";
    case WriteRisk::LinkedFile: return "it is a file with other names (hard links) in a folder others may write to";
    case WriteRisk::NotRegular: return "it is not a regular file";
    case WriteRisk::None: break;
    }
    return "";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("Usage: zabo-tail FILE\n"
                    "Adds standard input to the end of FILE, byte for byte, and shows FILE in a\n"
                    "zabo window of its own that follows it. When the input ends zabo-tail\n"
                    "exits and the window stays. Ctrl+C ends the input.\n"
                    "In a folder that someone else may write to, a link or a file of another\n"
                    "user and a file with more than one link are refused.\n"
                    "Exits with 1 when FILE is refused or cannot be written, when any byte of\n"
                    "the input could not be written, or when no window could be shown (the\n"
                    "input is saved all the same); with 2 for a wrong command line.\n");
        return 0;
    }
    if (argc != 2 || argv[1][0] == 0) {
        std::fprintf(stderr, "Usage: zabo-tail FILE\n");
        return 2;
    }
    // A file size limit makes a write fail with EFBIG, told and counted as a
    // full disk is, instead of ending us (and the writer before us) at once.
    ::signal(SIGXFSZ, SIG_IGN);

    const std::string path = AbsolutePath(argv[1]);
    // Opened through the guard: another user could have planted the name in
    // a folder that others may write to, such as /tmp.
    const GuardedFile file = OpenForWriting(path, O_WRONLY | O_CREAT | O_APPEND);
    if (file.risk != WriteRisk::None) {
        std::fprintf(stderr, "zabo-tail: not writing to %s: %s\n", file.where.c_str(), RiskText(file.risk));
        return 1;
    }
    if (file.fd < 0) {
        std::fprintf(stderr, "zabo-tail: %s is not a writable file: %s\n", argv[1], std::strerror(file.error));
        return 1;
    }
    const int fd = file.fd;

    // Ctrl+C ends the input as its end would; what was read is written.
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sa.sa_flags = SA_RESETHAND;  // a second one ends zabo-tail at once
    ::sigaction(SIGINT, &sa, nullptr);

    GrowPipeToBlock(STDIN_FILENO);
    CViewer viewer(path);
    CInputCopy copy(STDIN_FILENO, fd);
    while (!g_interrupted) {
        // The news of the window is told as it comes, while the input goes on.
        struct pollfd ready[2] = {{STDIN_FILENO, POLLIN, 0}, {viewer.Fd(), POLLIN, 0}};
        if (::poll(ready, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            std::fprintf(stderr, "zabo-tail: standard input: %s\n", std::strerror(errno));
            break;
        }
        if (ready[1].revents)
            viewer.TakeNews();
        if (!ready[0].revents)
            continue;
        const bool wasWriting = copy.WriteError() == 0;
        const CInputCopy::Step step = copy.Read();
        if (wasWriting && copy.WriteError() != 0)
            std::fprintf(stderr, "zabo-tail: cannot write to %s: %s\n", argv[1], std::strerror(copy.WriteError()));
        if (step == CInputCopy::Step::ReadFailed)
            std::fprintf(stderr, "zabo-tail: standard input: %s\n", std::strerror(copy.ReadError()));
        if (step != CInputCopy::Step::More)
            break;
    }
    int status = 0;
    if (::close(fd) != 0 && copy.WriteError() == 0) {
        std::fprintf(stderr, "zabo-tail: cannot write to %s: %s\n", argv[1], std::strerror(errno));
        status = 1;
    }
    if (copy.Lost() > 0) {
        std::fprintf(stderr, "zabo-tail: %llu bytes of the input were not written to %s\n",
                     static_cast<unsigned long long>(copy.Lost()), argv[1]);
        status = 1;
    }
    if (viewer.State() == CViewer::Shown::Waiting)
        viewer.WaitForNews(kShowWaitMs);
    return viewer.State() == CViewer::Shown::Yes ? status : 1;
}
