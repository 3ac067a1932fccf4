// Time stamps: finding the format of a file's first 64 KiB (the benchmark
// log, and lines made to keep every reader busy), the parse of a million
// lines beside the C library's strptime and mktime, the jump to a time in the
// 10 000 000-line log, and the merge of four logs of 2 500 000 lines each by
// their stamps (the parse included) beside sort -m of the same files by
// their first two fields, with the merged order's bytes a line; and the same
// four logs opened as one document merged by time (each file's index, the
// stamps, the order and the merged rows), with what the merge holds a line
// beside the files' own indexes. Hot cache: the files are read before timing.
//   bench_timestamp [DATADIR]   (default $ZABO_BENCH_DATA, else bench-data/ at the top)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <QCoreApplication>

#include "bench_data.h"
#include "document/doc.h"
#include "document/merged_logs.h"
#include "bench_tools.h"
#include "timestamp/merge_order.h"
#include "timestamp/records.h"
#include "timestamp/stamp_detect.h"
#include "timestamp/stamp_parser.h"
#include "timestamp/time_search.h"

namespace {

constexpr int kMergeFiles = 4;
constexpr int kMergeLines = 2500000;

// A file mapped whole, read once so that its pages are in memory.
class Mapped {
public:
    explicit Mapped(const std::string& path)
    {
        const int fd = open(path.c_str(), O_RDONLY);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0 || st.st_size == 0) {
            std::fprintf(stderr, "bench_timestamp: cannot read %s (run bench/make-data)\n", path.c_str());
            std::exit(1);
        }
        m_size = static_cast<size_t>(st.st_size);
        m_data = static_cast<const char*>(mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, fd, 0));
        close(fd);
        if (m_data == MAP_FAILED) {
            std::perror("mmap");
            std::exit(1);
        }
        madvise(const_cast<char*>(m_data), m_size, MADV_SEQUENTIAL);
        volatile char sum = 0;
        for (size_t i = 0; i < m_size; i += 4096)
            sum = sum + m_data[i];
    }
    ~Mapped() { munmap(const_cast<char*>(m_data), m_size); }
    std::string_view Text() const { return {m_data, m_size}; }

private:
    const char* m_data;
    size_t m_size;
};

// Calls each(line) for the lines of text (without LF or CR LF), up to limit.
template <class Each>
void ForEachLine(std::string_view text, size_t limit, Each each)
{
    const char* p = text.data();
    const char* end = p + text.size();
    for (size_t n = 0; p < end && n < limit; ++n) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', end - p));
        const char* stop = eol ? eol : end;
        each(p, static_cast<int>(stop - p - (stop > p && stop[-1] == '\r')));
        p = stop + 1;
    }
}

std::vector<std::string_view> LinesOf(std::string_view text, size_t limit)
{
    std::vector<std::string_view> lines;
    ForEachLine(text, limit, [&](const char* p, int n) { lines.emplace_back(p, n); });
    return lines;
}

void Detection(std::string_view log)
{
    // Short lines where every reader finds digits, colons and month names to
    // try at every byte, and long lines of text: the dearest inputs there are.
    std::string busy, text;
    while (busy.size() < kDetectBytes) {
        busy += "Dec 12:34:5 2026-12-0 01/Dec/202 12:3 1733047200x 10:00:0 Jan 1 12:34 2026/12/3";
        busy += "1 10:0 99:99:99 Feb 30 25:00:00 +0900 Z 1234567890123456 [01/Dec/2026:1 3 Mar\n";
    }
    while (text.size() < kDetectBytes)
        text += std::string(8000, 'w') + '\n';
    struct Sample {
        const char* what;
        std::string_view text;
    } const samples[] = {{"benchmark log", log.substr(0, kDetectBytes)}, {"lines made to busy it", busy},
                         {"long lines of text", text}};
    std::printf("%-44s %9s %9s %7s\n", "detection of the first 64 KiB", "format", "ms", "target");
    for (const Sample& s : samples) {
        const std::vector<std::string_view> lines = LinesOf(s.text, SIZE_MAX);
        StampFormat format;
        const double seconds = BestSeconds(20, [&] { format = DetectStampFormat(lines); });
        std::printf("  %-42s %9s %9.3f %7s\n", s.what, format.IsOn() ? "found" : "none", seconds * 1e3, "<= 5");
    }
}

void Parse(std::string_view log)
{
    const std::vector<std::string_view> lines = LinesOf(log, 1000000);
    CStampParser parser(DetectStampFormat(lines));
    int64_t sum = 0;
    const double ours = BestSeconds(5, [&] {
        for (std::string_view line : lines)
            sum += parser.Parse(line);
    });
    const double libc = BestSeconds(1, [&] {
        for (std::string_view line : lines) {
            struct tm tm = {};
            char buf[32];
            std::memcpy(buf, line.data(), 19);
            buf[19] = 0;
            tm.tm_isdst = -1;
            if (strptime(buf, "%Y-%m-%d %H:%M:%S", &tm))
                sum += mktime(&tm);
        }
    });
    const double n = static_cast<double>(lines.size());
    std::printf("%-44s %9s %9s %7s %7s\n", "parse of a line's stamp", "ns/line", "libc", "ratio", "target");
    std::printf("  %-42s %9.1f %9.1f %7.3f %7s\n", "1 000 000 lines of the benchmark log", ours / n * 1e9, libc / n * 1e9,
                ours / libc, "<= 50ns");
    if (sum == 42)
        std::printf("\n");
}

void Jump(std::string_view log)
{
    std::vector<uint64_t> starts;
    starts.reserve(10000001);
    ForEachLine(log, SIZE_MAX, [&](const char* p, int) { starts.push_back(static_cast<uint64_t>(p - log.data())); });
    starts.push_back(log.size() + 1);
    const int rows = static_cast<int>(starts.size() - 1);
    CStampParser parser(DetectStampFormat(LinesOf(log, 500)));
    int reads = 0;
    const RowStampFn stampOf = [&](int row) {
        ++reads;
        const char* p = log.data() + starts[row];
        int n = static_cast<int>(starts[row + 1] - starts[row] - 1);
        n -= n > 0 && p[n - 1] == '\r';
        return parser.Parse(p, n);
    };
    const int64_t first = stampOf(0), last = stampOf(rows - 2);
    std::mt19937_64 rnd(5);
    std::vector<int64_t> targets;
    for (int i = 0; i < 200; ++i)
        targets.push_back(first + static_cast<int64_t>(rnd() % static_cast<uint64_t>(last - first)));
    reads = 0;
    bool unordered = false;
    double worst = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int64_t target : targets) {
        const auto t0 = std::chrono::steady_clock::now();
        unordered |= FindTime(rows, target, stampOf).unordered;
        worst = std::max(worst, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    const double mean = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 200;
    std::printf("%-44s %9s %9s %7s %7s\n", "jump to a time", "ms", "worst", "rows", "target");
    std::printf("  %-42s %9.4f %9.4f %7.1f %7s%s\n", "200 times in the 10 000 000-line log", mean * 1e3, worst * 1e3,
                reads / 200.0, "<= 10", unordered ? "  (not ordered at its end)" : "");
}

// Four logs of the benchmark's kind, each in order, interleaved in time; one
// line in fifty is a stack-trace line without a stamp.
std::vector<std::string> MergeLogs(const std::string& dir)
{
    std::vector<std::string> paths;
    for (int f = 0; f < kMergeFiles; ++f) {
        const std::string path = dir + "/merge-" + std::to_string(f) + ".log";
        paths.push_back(path);
        if (access(path.c_str(), R_OK) == 0)
            continue;
        const std::string part = path + ".part";
        FILE* out = std::fopen(part.c_str(), "w");
        if (!out) {
            std::perror(part.c_str());
            std::exit(1);
        }
        std::minstd_rand rnd(f + 11);
        const char* levels[] = {"INFO ", "INFO ", "DEBUG", "WARN ", "ERROR"};
        int64_t ms = f * 7;
        for (int i = 0; i < kMergeLines; ++i) {
            if (i % 50 == 49) {
                std::fprintf(out, "\tat com.example.Worker.run(Worker.java:%u)\n", unsigned(rnd() % 900 + 10));
                continue;
            }
            ms += rnd() % 60;
            const int64_t s = ms / 1000;
            std::fprintf(out, "2026-12-05 %02lld:%02lld:%02lld.%03lld %s [worker-%02u] id=%u request took %ums\n",
                         static_cast<long long>(s / 3600 % 24), static_cast<long long>(s / 60 % 60),
                         static_cast<long long>(s % 60), static_cast<long long>(ms % 1000), levels[rnd() % 5],
                         unsigned(rnd() % 64), unsigned(rnd() % 10000000), unsigned(rnd() % 5000));
        }
        if (std::fclose(out) != 0 || std::rename(part.c_str(), path.c_str()) != 0) {
            std::perror(path.c_str());
            std::exit(1);
        }
    }
    return paths;
}

void Merge(const std::string& dir)
{
    const std::vector<std::string> paths = MergeLogs(dir);
    std::vector<std::unique_ptr<Mapped>> files;
    for (const std::string& path : paths)
        files.push_back(std::make_unique<Mapped>(path));
    size_t lines = 0;
    CMergeOrder order;
    const double ours = BestSeconds(3, [&] {
        std::vector<std::vector<int64_t>> stamps(kMergeFiles);
        lines = 0;
        for (int f = 0; f < kMergeFiles; ++f) {
            const std::string_view text = files[f]->Text();
            CStampParser parser(DetectStampFormat(LinesOf(text, 500)));
            std::vector<int64_t>& records = stamps[f];
            records.reserve(kMergeLines);
            int row = 0;
            ForEachLine(text, SIZE_MAX, [&](const char* p, int n) {
                const int64_t stamp = parser.Parse(p, n);
                if (StartsRecord(row++, stamp))
                    records.push_back(stamp);
            });
            lines += row;
        }
        order.Build(std::vector<std::span<const int64_t>>(stamps.begin(), stamps.end()));
    });
    std::vector<std::string> sort = {"sort", "-m", "-s", "-k1,2"};
    sort.insert(sort.end(), paths.begin(), paths.end());
    const double reference = BestSeconds(3, [&] { RunTool(sort); });
    // The other layout: a run of records of one file in 4 bytes.
    size_t runs = 0;
    for (size_t i = 0; i < order.Size(); ++i)
        runs += i == 0 || order.At(i).file != order.At(i - 1).file;
    std::printf("%-44s %9s %9s %7s %7s\n", "merge of 4 logs of 2 500 000 lines", "s", "sort -m", "ratio", "target");
    std::printf("  %-42s %9.3f %9.3f %7.3f %7s\n", "parse, records and merged order", ours, reference, ours / reference,
                "<= 1.5");
    std::printf("  %-42s %9.2f %9s %7s %7s\n", "merged order, bytes a line", double(order.MemoryBytes()) / lines, "", "",
                "<= 8");
    std::printf("  %-42s %9.2f %9s %7s\n", "(runs of one file, 4 bytes a run, would be)", 4.0 * runs / lines, "", "");
}

void MergedDocument(const std::string& dir)
{
    const std::vector<std::string> paths = MergeLogs(dir);
    for (const std::string& path : paths)
        Mapped hot(path);
    std::vector<std::string> sort = {"sort", "-m", "-s", "-k1,2"};
    sort.insert(sort.end(), paths.begin(), paths.end());
    double ours = 1e30, reference = 1e30, bytes = 0;
    int lines = 0;
    // Alternating with the reference, so that both see the machine alike.
    for (int run = 0; run < 3; ++run) {
        {
            CDoc doc;
            const auto start = std::chrono::steady_clock::now();
            if (!doc.OpenMerged(paths)) {
                std::fprintf(stderr, "bench_timestamp: the merge failed\n");
                std::exit(1);
            }
            ours = std::min(ours, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            lines = doc.m_nLines;
            // The merged index counted at 4 bytes an entry, the most its blocks take.
            bytes = static_cast<double>(doc.Merged()->MemoryBytes() + static_cast<size_t>(doc.m_nAlloc) * 4);
        }
        reference = std::min(reference, BestSeconds(1, [&] { RunTool(sort); }));
    }
    std::printf("%-44s %9s %9s %7s %7s\n", "4 logs of 2 500 000 lines merged as a document", "s", "sort -m", "ratio",
                "target");
    std::printf("  %-42s %9.3f %9.3f %7.3f %7s\n", "open, index, stamps, order and rows", ours, reference,
                ours / reference, "<= 1.5");
    std::printf("  %-42s %9.2f %9s %7s %7s\n", "merge beside the files' indexes, B a line", bytes / lines, "", "",
                "<= 8");
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("LC_ALL", "C", 1);
    QCoreApplication app(argc, argv);
    const std::string dir = argc > 1 ? argv[1] : BenchDataDir();
    const Mapped log(dir + "/log-10m-lf.txt");
    Detection(log.Text());
    Parse(log.Text());
    Jump(log.Text());
    Merge(dir);
    MergedDocument(dir);
    return 0;
}
