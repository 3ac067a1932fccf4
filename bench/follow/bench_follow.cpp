// Following a file that another process writes, with the view shown under
// Xvfb (offscreen when there is none) and auto-scroll on, beside `tail -f`
// on the same file in the same run:
// - a writer process appends lines at 10, 1 000 and 100 000 lines a second,
//   each line carrying the time of its write; figures: the delay from each
//   write to its last line painted in the view and presented (median, 99th
//   percentile, worst), the same delay to tail's output, and this process's
//   CPU time against the writer's (and the X server's, which shows what the
//   view painted);
// - the same followed file quiet: the CPU it costs.
//   bench_follow [SECONDS]   (each rate for SECONDS, default 10)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QMainWindow>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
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
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_env.h"
#include "document/doc.h"
#include "view/screen_host.h"
#include "platform/statusbar.h"
#include "res/resource.h"
#include "view/vu.h"

extern char** environ;

namespace {

constexpr char kWriterFlag[] = "--writer";

// How a writer hands its lines over, and what the figures of that rate must meet.
struct Rate {
    const char* name;
    int linesPerSecond;
    int linesPerWrite;
    double medianTarget;  // ms, 0: none
    double p99Target;     // ms, 0: none
    bool cpuTarget;       // below the writer's
};

const Rate kRates[] = {
    {"10 lines/s, a line a write", 10, 1, 5, 0, false},
    // What a writer with a 4 KiB buffer hands over.
    {"1 000 lines/s, 64 lines a write", 1000, 64, 5, 0, false},
    // A writer of a line a write that often: a burst, which the follow
    // looks at once a settle delay and the view paints once a frame.
    {"1 000 lines/s, a line a write", 1000, 1, 0, 0, false},
    {"100 000 lines/s, 100 lines a write", 100000, 100, 0, 60, true},
};

int64_t NowNs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

double Seconds(const timeval& tv) { return tv.tv_sec + tv.tv_usec / 1e6; }

double Cpu(int who)
{
    rusage ru {};
    getrusage(who, &ru);
    return Seconds(ru.ru_utime) + Seconds(ru.ru_stime);
}

// The write times, one per write, in a file both processes map: the writer
// stores each before its write, the measuring side reads them without a call.
class WriteTimes {
public:
    WriteTimes(const std::string& path, int writes, bool create)
        : m_bytes(static_cast<size_t>(std::max(writes, 1)) * sizeof(int64_t))
    {
        const int fd = ::open(path.c_str(), create ? O_RDWR | O_CREAT | O_TRUNC : O_RDWR, 0600);
        if (fd >= 0 && (!create || ::ftruncate(fd, static_cast<off_t>(m_bytes)) == 0)) {
            void* p = ::mmap(nullptr, m_bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            m_times = p == MAP_FAILED ? nullptr : static_cast<int64_t*>(p);
        }
        if (fd >= 0)
            ::close(fd);
    }
    ~WriteTimes()
    {
        if (m_times)
            ::munmap(m_times, m_bytes);
    }
    bool IsOk() const { return m_times != nullptr; }
    void Set(int write, int64_t ns) { __atomic_store_n(&m_times[write], ns, __ATOMIC_RELEASE); }
    int64_t Get(int write) const { return __atomic_load_n(&m_times[write], __ATOMIC_ACQUIRE); }

private:
    size_t m_bytes;
    int64_t* m_times = nullptr;
};

int Writes(int seconds, const Rate& rate) { return seconds * rate.linesPerSecond / rate.linesPerWrite; }

// The writer, a process of its own: writes of lines "<write time in ns> ..."
// at a steady rate, each at its due time.
int Writer(const std::string& path, const std::string& timesPath, int seconds, const Rate& rate)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
    const int writes = Writes(seconds, rate);
    WriteTimes times(timesPath, writes, false);
    if (fd < 0 || !times.IsOk())
        return 1;
    const int64_t start = NowNs();
    std::string block;
    for (int w = 0; w < writes; ++w) {
        const int64_t due = start + static_cast<int64_t>(w) * 1000000000LL * rate.linesPerWrite / rate.linesPerSecond;
        const timespec until{static_cast<time_t>(due / 1000000000LL), static_cast<long>(due % 1000000000LL)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
        }
        block.clear();
        const int64_t now = NowNs();
        for (int i = 0; i < rate.linesPerWrite; ++i) {
            char line[128];
            block.append(line, std::snprintf(line, sizeof line, "%019lld INFO worker-%02d request %07d done\n",
                                             static_cast<long long>(now), i % 64, w * rate.linesPerWrite + i));
        }
        times.Set(w, now);
        if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size()))
            return 1;
    }
    return 0;
}

pid_t Spawn(const char* program, std::vector<std::string> args, int out = -1)
{
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out >= 0)
        posix_spawn_file_actions_adddup2(&actions, out, 1);
    pid_t pid = 0;
    const bool started = posix_spawnp(&pid, program, &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return started ? pid : -1;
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

// The newest line the view has drawn on its surface: every line above it on
// the page is drawn too.
class TimedView : public CVu {
public:
    void OnDraw(CDC* pDC) override
    {
        CVu::OnDraw(pDC);
        if (const CDoc* doc = GetDocument())
            m_nDrawnTo = std::max(m_nDrawnTo, std::min(doc->m_nLines, m_nTopLine + m_nPageLines) - 1);
    }
    int m_nDrawnTo = -1;
};

// Calls back whenever the widget it watches is painted, which presents
// what the view drew.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(std::function<void()> painted) : m_painted(std::move(painted)) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            m_painted();
        return false;
    }

private:
    std::function<void()> m_painted;
};

// tail -f on the file, its output read on a thread of its own: the delay of
// each write until its last line came out.
class TailReader {
public:
    TailReader(const std::string& path, const Rate& rate, const WriteTimes& times) : m_rate(rate), m_times(times)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        m_pid = Spawn("tail", {"tail", "-n", "0", "-f", path}, fds[1]);
        ::close(fds[1]);
        m_fd = fds[0];
        m_thread = std::thread([this] { Read(); });
    }
    ~TailReader() { Stop(); }
    bool IsUp() const { return m_pid > 0; }
    // Ends tail; its delays, and the CPU time of tail and of the thread that read it.
    void Stop()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            rusage ru {};
            wait4(m_pid, nullptr, 0, &ru);
            m_tailCpu = Seconds(ru.ru_utime) + Seconds(ru.ru_stime);
            m_pid = 0;
        }
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    std::vector<double> m_delays;
    double m_tailCpu = 0, m_readerCpu = 0;

private:
    void Read()
    {
        std::string pending;
        char buf[1 << 16];
        for (;;) {
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0)
                break;
            const int64_t now = NowNs();
            pending.append(buf, n);
            size_t start = 0;
            for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
                const size_t at = pending.find("request ", start);
                if (at == std::string::npos || at > end)
                    continue;
                const int line = std::atoi(pending.c_str() + at + 8);
                if ((line + 1) % m_rate.linesPerWrite == 0)
                    m_delays.push_back((now - m_times.Get(line / m_rate.linesPerWrite)) / 1e6);
            }
            pending.erase(0, start);
        }
        m_readerCpu = Cpu(RUSAGE_THREAD);
    }
    const Rate& m_rate;
    const WriteTimes& m_times;
    pid_t m_pid = -1;
    int m_fd = -1;
    std::thread m_thread;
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

struct Figures {
    double median = 0, p99 = 0, worst = 0;
};

Figures Of(std::vector<double> d)
{
    if (d.empty())
        return {};
    std::sort(d.begin(), d.end());
    const auto at = [&](double q) { return d[std::min(d.size() - 1, static_cast<size_t>(q * d.size()))]; };
    return {at(0.5), at(0.99), d.back()};
}

const char* Verdict(bool met) { return met ? "met" : "NOT met"; }

// One rate: the delays to the view and to tail, and the CPU times. False
// when a line went missing.
bool Measure(const char* self, const Rate& rate, int seconds, const QTemporaryDir& dir, CDoc& doc, TimedView& view,
             const XServer& x)
{
    const int index = static_cast<int>(&rate - kRates);
    const std::string path = dir.filePath(QStringLiteral("live-%1.log").arg(index)).toStdString();
    const std::string timesPath = dir.filePath(QStringLiteral("times-%1").arg(index)).toStdString();
    ::close(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    const int writes = Writes(seconds, rate);
    const WriteTimes times(timesPath, writes, true);
    if (!times.IsOk() || !doc.OnOpenDocument(path.c_str()))
        return false;
    view.OnInitialUpdate();
    view.m_nDrawnTo = -1;
    std::vector<double> delays;
    int shown = 0;  // writes whose last line was presented
    PaintWatch watch([&] {
        const int64_t now = NowNs();
        for (; shown < writes && (shown + 1) * rate.linesPerWrite - 1 <= view.m_nDrawnTo; ++shown)
            delays.push_back((now - times.Get(shown)) / 1e6);
    });
    view.ClientWidget()->installEventFilter(&watch);
    TailReader tail(path, rate, times);
    // tail and the view settle before the first write.
    RunLoopUntil([] { return false; }, 300);

    const double cpuBefore = Cpu(RUSAGE_SELF);
    const double xBefore = x.Cpu();
    const pid_t writer = Spawn("/proc/self/exe", {self, kWriterFlag, path, timesPath, std::to_string(seconds),
                                                  std::to_string(index)});
    if (writer < 0)
        return false;
    int status = 0;
    rusage child {};
    RunLoopUntil([&] { return wait4(writer, &status, WNOHANG, &child) != 0; }, 24 * 3600 * 1000);
    // What the last write brought.
    const int lines = writes * rate.linesPerWrite;
    RunLoopUntil([&] { return shown == writes; }, 2000, 5);
    const double xCpu = x.Cpu() - xBefore;
    tail.Stop();
    const double cpu = Cpu(RUSAGE_SELF) - cpuBefore - tail.m_readerCpu;
    const double writerCpu = Seconds(child.ru_utime) + Seconds(child.ru_stime);
    view.ClientWidget()->removeEventFilter(&watch);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || doc.m_nLines != lines) {
        std::fprintf(stderr, "bench_follow: %d lines indexed of %d\n", doc.m_nLines, lines);
        return false;
    }

    const Figures z = Of(delays), t = Of(tail.m_delays);
    std::printf("%s for %d s, auto-scroll on, %d writes:\n", rate.name, seconds, writes);
    std::printf("  write to painted: median %.1f ms, p99 %.1f ms, worst %.1f ms (%zu writes shown)\n", z.median, z.p99,
                z.worst, delays.size());
    if (tail.IsUp() || !tail.m_delays.empty())
        std::printf("  tail -f, write to its output: median %.2f ms, p99 %.2f ms, worst %.1f ms: zabo's median %.1f x tail's\n",
                    t.median, t.p99, t.worst, t.median > 0 ? z.median / t.median : 0);
    if (rate.medianTarget > 0)
        std::printf("  target: median <= %.0f ms: %s\n", rate.medianTarget, Verdict(z.median <= rate.medianTarget));
    if (rate.p99Target > 0)
        std::printf("  target: p99 <= %.0f ms: %s\n", rate.p99Target, Verdict(z.p99 <= rate.p99Target));
    std::printf("  CPU: zabo %.3f s, the writer %.3f s: %.2f x the writer%s; tail -f %.3f s\n", cpu, writerCpu,
                cpu / writerCpu, rate.cpuTarget ? (cpu < writerCpu ? " (target < 1: met)" : " (target < 1: NOT met)") : "",
                tail.m_tailCpu);
    if (x.IsUp())
        std::printf("  CPU of the X server meanwhile: %.3f s\n", xCpu);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && std::strcmp(argv[1], kWriterFlag) == 0)
        return Writer(argv[2], argv[3], std::atoi(argv[4]), kRates[std::atoi(argv[5])]);
    const XServer x;
    std::printf("window: %s\n", x.IsUp() ? "shown under Xvfb" : "offscreen (no Xvfb)");
    OffscreenBench bench(argc, argv, "bench_follow");
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    QTemporaryDir dir;

    // The view in a window with the status line, whose line count follows too.
    QMainWindow window;
    auto* bar = new CStatusBar(&window);
    window.setStatusBar(bar);
    AfxSetMainWnd(&window);
    CDoc doc(ScreenHost());
    auto* shown = new TimedView;
    TimedView& view = *shown;
    window.setCentralWidget(shown);
    doc.AddView(&view);
    window.resize(1000, 830);
    window.show();
    doc.m_bAutoScroll = 1;
    QCoreApplication::processEvents();

    int status = 0;
    for (const Rate& rate : kRates)
        if (!Measure(argv[0], rate, seconds, dir, doc, view, x))
            status = 1;

    const double quietBefore = Cpu(RUSAGE_SELF);
    RunLoopUntil([] { return false; }, seconds * 1000, seconds * 1000);
    const double quietCpu = Cpu(RUSAGE_SELF) - quietBefore;
    std::printf("quiet followed file, %d s: CPU %.4f s, %.3f %% (target < 0.1 %%: %s)\n", seconds, quietCpu,
                100 * quietCpu / seconds, Verdict(100 * quietCpu / seconds < 0.1));
    doc.RemoveView(&view);
    AfxSetMainWnd(nullptr);
    return status;
}
