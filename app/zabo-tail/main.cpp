// zabo-tail FILE: saves standard input to the end of FILE exactly as it
// arrives and shows FILE in a zabo window of its own, which follows it with
// auto-scroll on. zabo-tail ends with its input; the window stays.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "document/write_guard.h"

extern char** environ;

namespace {

constexpr size_t kBlock = 1 << 20;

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

// Starts zabo on path in a session of its own, so that the terminal's Ctrl+C
// and hang-up, meant for the pipeline, leave the window alone; nor does it
// hold on to our output, which a caller may be reading to its end.
bool StartViewer(const std::string& path)
{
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
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (err != 0)
        std::fprintf(stderr, "zabo-tail: cannot start %s: %s\n", program.c_str(), std::strerror(err));
    return err == 0;
}

// Writes n bytes; returns how many of them could not be written (0 when all were).
size_t WriteAll(int fd, const char* p, size_t n, int* err)
{
    while (n > 0) {
        const ssize_t put = ::write(fd, p, n);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            *err = put < 0 ? errno : ENOSPC;
            break;
        }
        p += put;
        n -= static_cast<size_t>(put);
    }
    return n;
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
    const std::string path = AbsolutePath(argv[1]);
    // Another user could have planted the name in a shared folder such as /tmp.
    std::string where;
    if (const WriteRisk risk = CheckWritePath(path, &where); risk != WriteRisk::None) {
        std::fprintf(stderr, "zabo-tail: not writing to %s: it is a %s another user owns in a shared folder\n",
                     where.c_str(), risk == WriteRisk::ForeignLink ? "link" : "file");
        return 1;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0666);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "zabo-tail: %s is not a writable file%s%s\n", argv[1], fd < 0 ? ": " : "",
                     fd < 0 ? std::strerror(errno) : "");
        return 1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    // Ctrl+C ends the input as its end would; what was read is written.
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sa.sa_flags = SA_RESETHAND;  // a second one ends zabo-tail at once
    ::sigaction(SIGINT, &sa, nullptr);

    // A pipe as large as a block: the program before us writes on while we
    // write, with a wake-up a block instead of one every 64 KiB.
    ::fcntl(STDIN_FILENO, F_SETPIPE_SZ, static_cast<int>(kBlock));
    const bool shown = StartViewer(path);
    std::vector<char> buf(kBlock);
    unsigned long long lost = 0;
    int err = 0;
    while (!g_interrupted) {
        const ssize_t n = ::read(STDIN_FILENO, buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            std::fprintf(stderr, "zabo-tail: standard input: %s\n", std::strerror(errno));
            break;
        }
        if (n == 0)
            break;
        // After a failed write nothing more goes to the file: the log keeps
        // no gap. The rest of the input is still read, to tell how much it was.
        const size_t left = err == 0 ? WriteAll(fd, buf.data(), static_cast<size_t>(n), &err) : static_cast<size_t>(n);
        if (left == 0)
            continue;
        if (lost == 0)
            std::fprintf(stderr, "zabo-tail: cannot write to %s: %s\n", argv[1], std::strerror(err));
        lost += left;
    }
    if (::close(fd) != 0 && err == 0) {
        std::fprintf(stderr, "zabo-tail: cannot write to %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    if (lost > 0) {
        std::fprintf(stderr, "zabo-tail: %llu bytes of the input were not written to %s\n", lost, argv[1]);
        return 1;
    }
    return shown ? 0 : 1;
}
