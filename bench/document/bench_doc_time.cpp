// Time stamps through the real document and its line reader: the format
// found in the first lines as a file opens (the benchmark log of ten million
// lines, its first thousand lines, and files of the dearest first lines
// there are), beside `head -n 500` of the same file; and the jump to a time
// in the ten-million-line log, beside a random line read. Hot cache.
//   bench_doc_time [DATADIR]   (default $ZABO_BENCH_DATA, else bench-data/ at the top)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "document/doc.h"
#include "platform/profile.h"
#include "timestamp/stamp_detect.h"
#include "bench_data.h"
#include "bench_env.h"
#include "bench_tools.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 20;
constexpr int kJumps = 200;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

bool Open(CDoc& doc, const std::string& path)
{
    if (access(path.c_str(), R_OK) != 0 || !doc.OnOpenDocument(path.c_str()) || !doc.WaitForIndex()) {
        std::printf("%s: missing (run bench/make-data)\n", path.c_str());
        return false;
    }
    return true;
}

// The detection as an open runs it, over the document's first rows: the
// stream opened, the rows read, the format found, the stream closed again.
// The choice is written to the settings held in a batch, never to the file.
void Detection(const std::vector<std::pair<const char*, std::string>>& files)
{
    std::printf("%-40s %8s %8s %8s %7s %7s\n", "format found in the first lines", "format", "ms", "head", "ratio",
                "target");
    const CProfileBatch held;
    for (const auto& [what, path] : files) {
        CDoc doc;
        if (!Open(doc, path))
            continue;
        const double ours = BestSeconds(kRuns, [&] { doc.SetStampChoice(StampChoice{}); });
        const double head = BestSeconds(kRuns, [&] { RunTool({"head", "-n", "500", path}); });
        std::printf("  %-38s %8s %8.3f %8.3f %7.3f %7s\n", what, doc.GetStampFormat().IsOn() ? "found" : "none",
                    ours * 1e3, head * 1e3, ours / head, "<= 5ms");
    }
}

void Jump(const std::string& path)
{
    CDoc doc;
    if (!Open(doc, path))
        return;
    const int64_t first = doc.RowStamp(Row(0)), last = doc.RowStamp(doc.EndRow() - 1);
    std::mt19937_64 rnd(20261205);
    std::vector<int64_t> targets;
    for (int i = 0; i < kJumps; ++i)
        targets.push_back(first + static_cast<int64_t>(rnd() % static_cast<uint64_t>(last - first)));
    doc.FindRowAtTime(first);  // opens the stream
    double worst = 0;
    bool unordered = false;
    const auto start = Clock::now();
    for (const int64_t target : targets) {
        const auto t0 = Clock::now();
        unordered |= doc.FindRowAtTime(target).unordered;
        worst = std::max(worst, Seconds(t0));
    }
    const double mean = Seconds(start) / kJumps;
    // The reference: a line read at a random row, as the line jump does.
    std::uniform_int_distribution<int> pick(0, doc.m_nLines - 1);
    char text[kLineBuffer];
    const auto reads = Clock::now();
    for (int i = 0; i < 1000; ++i)
        doc.ReadLine(text, Row(pick(rnd)));
    const double read = Seconds(reads) / 1000;
    std::printf("%-40s %8s %8s %8s %7s %7s\n", "jump to a time", "ms", "worst", "read ms", "ratio", "target");
    std::printf("  %-38s %8.4f %8.4f %8.4f %7.1f %7s%s\n", "200 times in the 10 000 000-line log", mean * 1e3,
                worst * 1e3, read * 1e3, mean / read, "<= 10ms", unordered ? "  (not ordered at its end)" : "");
}

// A file of copies of line, at least bytes long, for the dearest first lines.
std::string Repeated(const std::string& dir, const char* name, const std::string& line, size_t bytes)
{
    const std::string path = dir + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (size_t n = 0; n < bytes; n += line.size())
        out << line;
    return path;
}

}  // namespace

int main(int argc, char** argv)
{
    OffscreenBench bench(argc, argv, "bench_doc_time");
    const std::string dir = argc > 1 ? argv[1] : BenchDataDir();
    const std::string log = dir + "/log-10m-lf.txt";
    // Short lines where every reader of a stamp has digits, colons and month
    // names to try at every byte, and long lines of text.
    const std::string busy = Repeated(
        dir, "stamps-busy.txt",
        "Dec 12:34:5 2026-12-0 01/Dec/202 12:3 1733047200x 10:00:0 Jan 1 12:34 2026/12/3 1 10:0 99:99:99 Feb 30\n",
        4 * kDetectBytes);
    const std::string text = Repeated(dir, "stamps-long-lines.txt", std::string(8000, 'w') + '\n', 4 * kDetectBytes);
    Detection({{"10 000 000-line benchmark log", log},
               {"its first 1000 lines", dir + "/log-1k-crlf.txt"},
               {"lines made to busy it", busy},
               {"long lines of text", text}});
    Jump(log);
    return 0;
}
