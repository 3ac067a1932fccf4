// Following a file that another process writes, with the view shown under
// Xvfb (offscreen when there is none) and auto-scroll on:
// - a writer process appends 100 000 lines a second for 10 s, in batches of
//   100 lines each millisecond, every line carrying the time of its write;
//   figures: the delay from a write to its lines being indexed and the view
//   updated (median, 99th percentile, worst, each update taken at its line
//   that waited longest), and this process's CPU time against the writer's
//   (and the X server's, which shows what the view painted);
// - the same followed file quiet for 10 s: the CPU it costs.
//   bench_follow [SECONDS]   (default 10)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMainWindow>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_env.h"
#include "document/doc.h"
#include "platform/statusbar.h"
#include "res/resource.h"
#include "view/vu.h"

extern char** environ;

namespace {

constexpr char kWriterFlag[] = "--writer";
constexpr int kLinesPerSecond = 100000;
constexpr int kBatch = 100;  // lines per write, one write a millisecond

int64_t NowNs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

double Seconds(const timeval& tv) { return tv.tv_sec + tv.tv_usec / 1e6; }

double CpuSelf()
{
    rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return Seconds(ru.ru_utime) + Seconds(ru.ru_stime);
}

// The writer, a process of its own: batches of lines "<write time in ns> ..."
// at a steady rate.
int Writer(const std::string& path, int seconds)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
    const int64_t start = NowNs();
    const int batches = seconds * kLinesPerSecond / kBatch;
    std::string block;
    for (int b = 0; b < batches; ++b) {
        const int64_t due = start + static_cast<int64_t>(b) * 1000000000LL * kBatch / kLinesPerSecond;
        while (NowNs() < due)
            ::usleep(200);
        block.clear();
        const int64_t now = NowNs();
        for (int i = 0; i < kBatch; ++i) {
            char line[128];
            block.append(line, std::snprintf(line, sizeof line, "%019lld INFO worker-%02d request %07d done\n",
                                             static_cast<long long>(now), i % 64, b * kBatch + i));
        }
        if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size()))
            return 1;
    }
    return 0;
}

pid_t StartWriter(const char* self, const std::string& path, int seconds)
{
    const std::string count = std::to_string(seconds);
    char* argv[] = {const_cast<char*>(self), const_cast<char*>(kWriterFlag), const_cast<char*>(path.c_str()),
                    const_cast<char*>(count.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, environ) != 0)
        return -1;
    return pid;
}

// An X server of the benchmark's own, which the view is shown on: the pixels
// a paint produces reach a real display connection, as on a desktop.
class XServer {
public:
    XServer()
    {
        // A server that goes away before it is used (its display taken over
        // by another one starting at the same time) is started again.
        for (int attempt = 0; attempt < 3 && !Start(); ++attempt)
            Stop();
    }
    ~XServer() { Stop(); }
    bool IsUp() const { return m_pid > 0; }
    // The server's CPU time so far, in seconds.
    double Cpu() const
    {
        FILE* f = std::fopen(("/proc/" + std::to_string(m_pid) + "/stat").c_str(), "r");
        if (!f)
            return 0;
        char buf[1024] = {};
        const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        std::fclose(f);
        buf[n] = 0;
        // utime and stime: fields 14 and 15, counted after the command's closing parenthesis.
        const char* p = std::strrchr(buf, ')');
        unsigned long long utime = 0, stime = 0;
        if (!p || std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2)
            return 0;
        return static_cast<double>(utime + stime) / sysconf(_SC_CLK_TCK);
    }

private:
    bool Start()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                              "-nolisten", "tcp", "-noreset", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const bool started = posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        char display[16] = {};
        ssize_t n = started ? ::read(fds[0], display, sizeof display - 1) : 0;
        ::close(fds[0]);
        if (!started)
            m_pid = 0;
        while (n > 0 && display[n - 1] == '\n')
            display[--n] = 0;
        if (n <= 0 || !Accepts(display))
            return false;
        setenv("DISPLAY", (std::string(":") + display).c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        unsetenv("WAYLAND_DISPLAY");
        return true;
    }
    // Whether the server takes a connection on its display's socket.
    static bool Accepts(const char* display)
    {
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "/tmp/.X11-unix/X%s", display);
        const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool ok = sock >= 0 && ::connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        if (sock >= 0)
            ::close(sock);
        return ok;
    }
    void Stop()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        m_pid = 0;
    }
    pid_t m_pid = 0;
};

// Takes the delay of every update the document sends: of its first new line,
// the one that waited longest, from the write time the line carries (a line
// still being written carries none).
class TimedView : public CVu {
public:
    long WindowProc(unsigned msg, long wParam, long lParam) override
    {
        const long result = CVu::WindowProc(msg, wParam, lParam);
        CDoc* doc = GetDocument();
        if (msg == WM_APPENDED && doc && wParam > 0) {
            char text[kLineBuffer];
            doc->ReadLine(text, doc->m_nLines - static_cast<int>(wParam));
            if (std::strlen(text) > 20 && text[19] == ' ')
                m_delays.push_back((NowNs() - std::atoll(text)) / 1e6);
        }
        return result;
    }
    std::vector<double> m_delays;
};

// Runs the event loop (sleeping while it has nothing to do) until done()
// holds, looked at every check ms, or limit ms have passed.
template <class Done>
void RunLoopUntil(Done done, int limit, int check = 50)
{
    QEventLoop loop;
    QTimer timer;
    QElapsedTimer elapsed;
    elapsed.start();
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (done() || elapsed.elapsed() >= limit)
            loop.quit();
    });
    timer.start(std::min(check, limit));
    loop.exec();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], kWriterFlag) == 0)
        return Writer(argv[2], std::atoi(argv[3]));
    const XServer x;
    std::printf("window: %s\n", x.IsUp() ? "shown under Xvfb" : "offscreen (no Xvfb)");
    OffscreenBench bench(argc, argv, "bench_follow");
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("live.log")).toStdString();
    ::close(::open(path.c_str(), O_WRONLY | O_CREAT, 0644));

    // The view in a window with the status line, whose line count follows too.
    QMainWindow window;
    auto* bar = new CStatusBar(&window);
    window.setStatusBar(bar);
    AfxSetMainWnd(&window);
    CDoc doc;
    auto* shown = new TimedView;
    TimedView& view = *shown;
    window.setCentralWidget(shown);
    doc.AddView(&view);
    window.resize(1000, 830);
    window.show();
    if (!doc.OnOpenDocument(path.c_str()))
        return 1;
    view.OnInitialUpdate();
    doc.m_bAutoScroll = 1;
    QCoreApplication::processEvents();

    const double cpuBefore = CpuSelf();
    const double xBefore = x.Cpu();
    const pid_t writer = StartWriter(argv[0], path, seconds);
    if (writer < 0)
        return 1;
    int status = 0;
    rusage child {};
    RunLoopUntil([&] { return wait4(writer, &status, WNOHANG, &child) != 0; }, 24 * 3600 * 1000);
    // What the last write brought.
    RunLoopUntil([&] { return doc.m_nLines >= seconds * kLinesPerSecond; }, 2000);
    const double cpu = CpuSelf() - cpuBefore;
    const double xCpu = x.Cpu() - xBefore;
    const double writerCpu = Seconds(child.ru_utime) + Seconds(child.ru_stime);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || doc.m_nLines != seconds * kLinesPerSecond) {
        std::fprintf(stderr, "bench_follow: %d lines indexed of %d\n", doc.m_nLines, seconds * kLinesPerSecond);
        return 1;
    }
    std::vector<double>& d = view.m_delays;
    std::sort(d.begin(), d.end());
    const auto at = [&](double q) { return d[std::min(d.size() - 1, static_cast<size_t>(q * d.size()))]; };
    std::printf("followed file, %d lines/s for %d s, auto-scroll on, %zu updates:\n", kLinesPerSecond, seconds,
                d.size());
    std::printf("  write to indexed and shown: median %.1f ms, p99 %.1f ms (target <= 100), worst %.1f ms\n",
                at(0.5), at(0.99), d.back());
    std::printf("  CPU: zabo %.2f s, the writer %.2f s: %.2f x the writer (target < 1)\n", cpu, writerCpu,
                cpu / writerCpu);
    if (x.IsUp())
        std::printf("  CPU of the X server meanwhile: %.2f s\n", xCpu);

    const double quietBefore = CpuSelf();
    RunLoopUntil([] { return false; }, seconds * 1000, seconds * 1000);
    const double quietCpu = CpuSelf() - quietBefore;
    std::printf("quiet followed file, %d s: CPU %.4f s, %.3f %% (target < 0.1 %%)\n", seconds, quietCpu,
                100 * quietCpu / seconds);
    doc.RemoveView(&view);
    AfxSetMainWnd(nullptr);
    return 0;
}
