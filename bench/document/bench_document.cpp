// Index build (on the machine's threads, on one thread, and on one core
// beside wc on that core) against `wc -l`, peak
// memory per indexed line, random line reads and the time from the open to
// the first page painted in a view while the index is built, on the
// generated ten-million-line logs and on a hundred million lines of 0 to 7
// bytes. Hot cache: every file is read once before
// it is timed.
//   bench_document [DATADIR]   (default $ZABO_BENCH_DATA, else bench-data/ at the top)
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "document/doc.h"
#include "view/screen_host.h"
#include "platform/messages.h"
#include "view/vu.h"
#include "bench_data.h"
#include "bench_env.h"
#include "bench_tools.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 5;
constexpr int kRandomReads = 1000;
constexpr int kPageRows = 60;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Wall time of `wc -l FILE`, output discarded.
double TimeWc(const std::string& path)
{
    auto start = Clock::now();
    RunTool({"wc", "-l", path});
    return Seconds(start);
}

// Wall time from the open of path in a fresh document to its whole index,
// on threads threads (0: as many as the cores allow). The document is
// dropped after the timing, so that no run pays for the last one's index.
double TimeBuild(const std::string& path, int threads)
{
    CDoc doc(ScreenHost());
    doc.SetIndexThreads(threads);
    auto start = Clock::now();
    doc.OnOpenDocument(path.c_str());
    doc.WaitForIndex();
    return Seconds(start);
}

long StatusKiB(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string row;
    while (std::getline(in, row))
        if (row.rfind(key, 0) == 0)
            return std::strtol(row.c_str() + std::strlen(key) + 1, nullptr, 10);
    return -1;
}

// The figures work gives, worked out in a forked child, so that what the
// child does leaves no trace in this process; empty when the child failed.
std::vector<double> InChild(size_t count, const std::function<std::vector<double>()>& work)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::vector<double> figures = work();
        const auto bytes = static_cast<ssize_t>(count * sizeof(double));
        _exit(figures.size() == count && write(fds[1], figures.data(), bytes) == bytes ? 0 : 1);
    }
    close(fds[1]);
    std::vector<double> figures(count);
    const auto bytes = static_cast<ssize_t>(count * sizeof(double));
    if (pid < 0 || read(fds[0], figures.data(), bytes) != bytes)
        figures.clear();
    close(fds[0]);
    if (pid > 0)
        waitpid(pid, nullptr, 0);
    return figures;
}

// Peak resident growth while indexing, in a child of its own so that earlier
// runs leave no trace in the figure; -1 when the child failed. The child
// first indexes warm, a small file, in pieces as small as its own: a fork's
// child maps the libraries' pages again as it runs them, and the code of a
// build is no memory of the index.
double PeakBytesPerLine(const std::string& path, const std::string& warm)
{
    const std::vector<double> perLine = InChild(1, [&] {
        CDoc doc(ScreenHost());
        doc.SetIndexThreads(0, 4096);
        doc.OnOpenDocument(warm.c_str());
        doc.WaitForIndex();
        doc.SetIndexThreads(0);
        std::ofstream("/proc/self/clear_refs") << "5";  // VmHWM := VmRSS
        long before = StatusKiB("VmHWM:");
        doc.OnOpenDocument(path.c_str());
        doc.WaitForIndex();
        return std::vector<double>{(StatusKiB("VmHWM:") - before) * 1024.0 / std::max(doc.m_nLines, 1)};
    });
    return perLine.empty() ? -1 : perLine[0];
}

// The index build on one core against wc on the same core, best of kRuns
// each, in a child pinned to the first core this process may run on: the
// build finds one core and uses one thread, and it shares that core with
// the user-interface thread that takes its rows, as on a one-core machine.
// Writes both times to *build and *wc; false when the child failed.
bool TimeOnOneCore(const std::string& path, double* build, double* wc)
{
    const std::vector<double> times = InChild(2, [&] {
        cpu_set_t cores, one;
        sched_getaffinity(0, sizeof cores, &cores);
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &cores)) {
                CPU_SET(cpu, &one);
                break;
            }
        if (sched_setaffinity(0, sizeof one, &one) != 0)
            return std::vector<double>{};
        std::vector<double> best = {1e9, 1e9};
        for (int i = 0; i < kRuns; ++i) {
            best[1] = std::min(best[1], TimeWc(path));
            best[0] = std::min(best[0], TimeBuild(path, 0));
        }
        return best;
    });
    if (times.empty())
        return false;
    *build = times[0];
    *wc = times[1];
    return true;
}

void Warm(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    static char buf[1 << 20];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    }
}

// What a file's figures are held to: the build against wc -l with 4 or more
// cores, and the index's peak memory a line.
struct Targets {
    double build;
    double perLine;
};

// perLine: the peak memory per line, measured before any build of this process.
bool Run(const std::string& path, double perLine, Targets targets)
{
    if (access(path.c_str(), R_OK) != 0) {
        std::printf("%s: missing (run bench/make-data)\n", path.c_str());
        return false;
    }
    Warm(path);
    double wc = 1e9, index = 1e9, indexOne = 1e9;
    // On the threads the machine has, and on one thread of a machine with
    // more cores, each run beside one of wc's, so that a change of the
    // machine's load falls on both.
    for (int i = 0; i < kRuns; ++i) {
        wc = std::min(wc, TimeWc(path));
        indexOne = std::min(indexOne, TimeBuild(path, 1));
        index = std::min(index, TimeBuild(path, 0));
    }
    CDoc doc(ScreenHost());
    if (!doc.OnOpenDocument(path.c_str()) || !doc.WaitForIndex())
        return false;
    double oneCore = 0, wcOneCore = 0;
    const bool pinned = TimeOnOneCore(path, &oneCore, &wcOneCore);
    std::mt19937 rnd(20261205);
    std::uniform_int_distribution<int> pick(0, doc.m_nLines - 1);
    char buf[kLineBuffer];
    doc.ReadLine(buf, Row(0));  // opens the stream
    size_t bytes = 0;
    auto start = Clock::now();
    for (int i = 0; i < kRandomReads; ++i) {
        doc.ReadLine(buf, Row(pick(rnd)));
        bytes += std::strlen(buf);
    }
    double readUs = Seconds(start) * 1e6 / kRandomReads;
    // From the open to the first page painted in a view, the build going on.
    double firstPage = 1e9;
    for (int i = 0; i < kRuns; ++i) {
        CDoc fresh(ScreenHost());
        CVu view;
        fresh.AddView(&view);
        ShowWithRows(view, kPageRows);
        bool painted = false;
        QObject::connect(&view, &CVu::Appended, [&] {
            if (!painted && fresh.m_nLines >= view.m_nPageLines) {
                painted = true;
                firstPage = std::min(firstPage, Seconds(start));
            }
        });
        start = Clock::now();
        fresh.OnOpenDocument(path.c_str());
        view.OnInitialUpdate();
        while (!painted && fresh.IsIndexing())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        fresh.RemoveView(&view);
    }

    const char* name = std::strrchr(path.c_str(), '/') ? std::strrchr(path.c_str(), '/') + 1 : path.c_str();
    std::printf("%-18s lines %d\n", name, doc.m_nLines);
    cpu_set_t cores;
    sched_getaffinity(0, sizeof cores, &cores);
    std::printf("  index build / wc -l   %6.2f   (%.3f s / %.3f s, %d cores; target <= %.1f with 4 or more)\n",
                index / wc, index, wc, CPU_COUNT(&cores), targets.build);
    std::printf("  one thread / wc -l    %6.2f   (%.3f s, the other threads idle)\n", indexOne / wc, indexOne);
    if (pinned)
        std::printf("  one core / wc -l      %6.2f   (%.3f s / %.3f s, both on one core; target <= 1.1)\n",
                    oneCore / wcOneCore, oneCore, wcOneCore);
    else
        std::printf("  one core / wc -l      (could not pin a child to one core)\n");
    std::printf("  peak memory per line  %6.2f B (target <= %.1f; the peer viewer's 1.6 to 2.3 B)\n", perLine,
                targets.perLine);
    std::printf("  random ReadLine       %6.2f us (target < 5; %zu bytes read)\n", readUs, bytes);
    std::printf("  first page painted    %6.3f s (target <= 0.1)\n", firstPage);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    OffscreenBench bench(argc, argv, "bench_document");
    std::string dir = argc > 1 ? argv[1] : BenchDataDir();
    const std::string files[] = {dir + "/log-10m-crlf.txt", dir + "/log-10m-lf.txt", dir + "/short-100m-lf.txt"};
    const Targets targets[] = {{0.5, 1.2}, {0.5, 1.2}, {1.0, 1.6}};
    // Before the timed builds: a child would inherit the memory they freed,
    // and build in it unseen.
    double perLine[std::size(files)];
    for (size_t i = 0; i < std::size(files); ++i)
        perLine[i] = access(files[i].c_str(), R_OK) == 0 ? PeakBytesPerLine(files[i], dir + "/log-1k-crlf.txt") : -1;
    bool ok = true;
    for (size_t i = 0; i < std::size(files); ++i)
        ok = Run(files[i], perLine[i], targets[i]) && ok;
    return ok ? 0 : 1;
}
