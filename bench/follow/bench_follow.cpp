// Following a file that another process writes, with the view shown and
// auto-scroll on:
// - a writer process appends 100 000 lines a second for 10 s, in batches of
//   100 lines each millisecond, every line carrying the time of its write;
//   figures: the delay from a write to its lines being indexed and the view
//   updated (median, 99th percentile, worst, each update taken at its line
//   that waited longest), and this process's CPU time against the writer's;
// - the same followed file quiet for 10 s: the CPU it costs.
//   bench_follow [SECONDS]   (default 10)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <fcntl.h>
#include <sys/resource.h>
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
#include "res/resource.h"
#include "view/vu.h"

namespace {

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

// The writer: batches of lines "<write time in ns> ..." at a steady rate.
[[noreturn]] void Writer(const std::string& path, int seconds)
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
            std::_Exit(1);
    }
    std::_Exit(0);
}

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
    OffscreenBench bench(argc, argv, "bench_follow");
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("live.log")).toStdString();
    ::close(::open(path.c_str(), O_WRONLY | O_CREAT, 0644));

    CDoc doc;
    TimedView view;
    doc.AddView(&view);
    view.resize(1000, 800);
    view.show();
    if (!doc.OnOpenDocument(path.c_str()))
        return 1;
    view.OnInitialUpdate();
    doc.m_bAutoScroll = 1;
    QCoreApplication::processEvents();

    const double cpuBefore = CpuSelf();
    const pid_t writer = fork();
    if (writer == 0)
        Writer(path, seconds);
    int status = 0;
    rusage child {};
    RunLoopUntil([&] { return wait4(writer, &status, WNOHANG, &child) != 0; }, 24 * 3600 * 1000);
    // What the last write brought.
    RunLoopUntil([&] { return doc.m_nLines >= seconds * kLinesPerSecond; }, 2000);
    const double cpu = CpuSelf() - cpuBefore;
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

    const double quietBefore = CpuSelf();
    RunLoopUntil([] { return false; }, seconds * 1000, seconds * 1000);
    const double quietCpu = CpuSelf() - quietBefore;
    std::printf("quiet followed file, %d s: CPU %.4f s, %.3f %% (target < 0.1 %%)\n", seconds, quietCpu,
                100 * quietCpu / seconds);
    doc.RemoveView(&view);
    return 0;
}
