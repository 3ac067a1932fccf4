// Standard input into a zabo window against cat, fed the same stream through
// a pipe, both writing into one folder (in memory, as a runtime folder is):
// - the stream alone: from the first byte written, with zabo's window and its
//   copier already running, until every byte is in the spool, next to cat
//   writing the stream into a file until it ends;
// - the whole start: from starting zabo with the stream on its input until the
//   spool holds all of it.
// The window runs offscreen, with settings of its own and no session bus.
//   bench_stdin [MEGABYTES]   (default 512)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <thread>
#include <vector>

#include "bench_tools.h"

#include "posix/retry_io.h"

extern char** environ;

namespace {

constexpr int kRuns = 5;

[[noreturn]] void Die(const std::string& text)
{
    std::fprintf(stderr, "bench_stdin: %s\n", text.c_str());
    std::exit(1);
}

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Child {
    pid_t pid = -1;
    int input = -1;  // the pipe to its standard input
};

Child Start(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& out)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        Die("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv, envp;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (char** e = environ; *e; ++e)
        envp.push_back(*e);
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    Child child;
    const int err = posix_spawnp(&child.pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (err != 0)
        Die("cannot start " + args[0] + ": " + std::strerror(err));
    child.input = fds[1];
    return child;
}

void Feed(int fd, const char* p, size_t n)
{
    if (WriteFull(fd, p, n) != n)
        Die("the reader stopped reading");
}

void Reap(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

int64_t SizeOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// The one spool in folder, once there is one.
std::string WaitForSpool(const std::string& folder)
{
    for (int i = 0; i < 30000; ++i) {
        if (DIR* dir = ::opendir(folder.c_str())) {
            std::string found;
            while (const dirent* e = ::readdir(dir))
                if (std::strncmp(e->d_name, "stdin-", 6) == 0)
                    found = folder + "/" + e->d_name;
            ::closedir(dir);
            if (!found.empty())
                return found;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Die("zabo made no spool");
}

void WaitForSize(const std::string& path, int64_t size)
{
    for (int64_t i = 0; SizeOf(path) < size; ++i) {
        if (i > 60000000)
            Die("the spool did not fill");
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

double TimeCat(const std::string& stream, const std::string& out)
{
    const double start = Now();
    Child cat = Start({"cat"}, {}, out);
    Feed(cat.input, stream.data(), stream.size());
    ::close(cat.input);
    Reap(cat.pid);
    const double seconds = Now() - start;
    if (SizeOf(out) != static_cast<int64_t>(stream.size()))
        Die("cat did not write the stream");
    return seconds;
}

// The stream alone and the whole start, in seconds.
std::pair<double, double> TimeZabo(const std::string& stream, const std::string& home)
{
    const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + home + "/run", "XDG_CONFIG_HOME=" + home + "/config",
                                          "XDG_DATA_HOME=" + home + "/data", "XDG_CACHE_HOME=" + home + "/cache",
                                          "DBUS_SESSION_BUS_ADDRESS=unix:path=" + home + "/no-bus",
                                          "QT_QPA_PLATFORM=offscreen"};
    const std::string zabo = ZABO_BINARY;
    // The stream after the window runs.
    Child window = Start({zabo}, env, "/dev/null");
    Feed(window.input, "start\n", 6);
    const std::string spool = WaitForSpool(home + "/run/zabo");
    WaitForSize(spool, 6);
    const double start = Now();
    Feed(window.input, stream.data(), stream.size());
    ::close(window.input);
    WaitForSize(spool, static_cast<int64_t>(stream.size()) + 6);
    const double alone = Now() - start;
    ::kill(window.pid, SIGTERM);
    Reap(window.pid);

    // The whole start: the stream waits in the pipe while the window starts.
    const double begun = Now();
    Child whole = Start({zabo}, env, "/dev/null");
    std::thread feeder([&] {
        Feed(whole.input, stream.data(), stream.size());
        ::close(whole.input);
    });
    WaitForSize(WaitForSpool(home + "/run/zabo"), static_cast<int64_t>(stream.size()));
    const double all = Now() - begun;
    feeder.join();
    ::kill(whole.pid, SIGTERM);
    Reap(whole.pid);
    return {alone, all};
}

}  // namespace

int main(int argc, char** argv)
{
    const long megabytes = argc > 1 ? std::atol(argv[1]) : 512;
    char folder[] = "/dev/shm/zabo-bench-stdin-XXXXXX";
    const char* made = ::mkdtemp(folder);
    if (!made) {
        std::strcpy(folder, "/tmp/zabo-bench-stdin-XXXXXX");
        made = ::mkdtemp(folder);
    }
    if (!made)
        Die("no folder for the files");
    const std::string home = made;
    for (const char* sub : {"/run", "/config", "/data", "/cache"})
        ::mkdir((home + sub).c_str(), 0700);
    const std::string stream = MakeLogStream(static_cast<size_t>(megabytes) << 20);

    double cat = 1e30, alone = 1e30, all = 1e30;
    for (int run = 0; run < kRuns; ++run) {
        cat = std::min(cat, TimeCat(stream, home + "/cat.txt"));
        ::unlink((home + "/cat.txt").c_str());
        const auto [a, w] = TimeZabo(stream, home);
        alone = std::min(alone, a);
        all = std::min(all, w);
    }
    std::printf("%ld MB stream through a pipe into a file in %s, best of %d: cat %.3f s\n", megabytes,
                home.substr(0, home.rfind('/')).c_str(), kRuns, cat);
    std::printf("%ld MB stream into a zabo window's spool, the window running: %.3f s, %.2f x cat  (target <= 1.1)\n",
                megabytes, alone, alone / cat);
    std::printf("%ld MB stream, zabo started with it on its input until all is in the spool: %.3f s, %.2f x cat\n",
                megabytes, all, all / cat);
    std::string rm = "rm -rf '" + home + "'";
    return std::system(rm.c_str()) == 0 ? 0 : 1;
}
