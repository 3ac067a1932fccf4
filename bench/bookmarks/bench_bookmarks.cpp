// Bookmarks on every line of a 1 000 000-line file: setting them all, the
// memory they hold, saving them and reading them back as a reopen does,
// beside `wc -l` of the same file in the same run; then the memory of 1 M
// bookmarks spread in other ways, and a next/previous move among them.
//   bench_bookmarks   (its files live in a temporary folder)
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "document/bookmark_file.h"
#include "document/bookmarks.h"
#include "bench_tools.h"

namespace {

constexpr int64_t kMarks = 1000000;
constexpr int kRuns = 5;

// Small blocks and the large ones the allocator maps on their own.
size_t HeapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// What a set of marks holds on the heap, in bytes a bookmark, as the allocator counts it.
double BytesPerMark(const std::function<void(CBookmarks&)>& fill)
{
    const size_t before = HeapInUse();
    CBookmarks marks;
    fill(marks);
    return static_cast<double>(HeapInUse() - before) / static_cast<double>(marks.Count());
}

}  // namespace

int main()
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/log.txt";
    const std::string folder = dir.path().toStdString() + "/state/zabo";
    {
        std::ofstream out(path, std::ios::binary);
        for (int64_t i = 0; i < kMarks; ++i)
            out << "2026-12-05 00:00:00.000 INFO line " << i << "\r\n";
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(path.c_str());
        return 1;
    }
    const double wc = BestSeconds(kRuns, [&] { RunTool({"wc", "-l", path}); });

    CBookmarks marks;
    const double set = BestSeconds(kRuns, [&] {
        marks.Clear();
        for (int64_t line = 0; line < kMarks; ++line)
            marks.Set(line);
    });
    const double held = BytesPerMark([](CBookmarks& m) {
        for (int64_t line = 0; line < kMarks; ++line)
            m.Set(line);
    });
    int err = 0;
    const double save = BestSeconds(kRuns, [&] { err = SaveBookmarks(folder, path, fd, marks); });
    CBookmarks back;
    const double reopen = BestSeconds(kRuns, [&] { back = LoadBookmarks(folder, path, fd); });
    if (err != 0 || back.Count() != kMarks) {
        std::fprintf(stderr, "bench_bookmarks: saved with error %d, read back %lld of %lld\n", err,
                     static_cast<long long>(back.Count()), static_cast<long long>(kMarks));
        return 1;
    }

    std::printf("%lld lines, every line bookmarked; wc -l %.1f ms\n", static_cast<long long>(kMarks), wc * 1e3);
    std::printf("%-34s %9.1f ms\n", "set all", set * 1e3);
    std::printf("%-34s %9.2f B/bookmark (target 4)\n", "memory", held);
    std::printf("%-34s %9.1f ms\n", "save", save * 1e3);
    std::printf("%-34s %9.1f ms  %5.2f x wc -l (target 100 ms)\n", "reopen", reopen * 1e3, reopen / wc);

    // 1 M bookmarks laid out otherwise.
    std::mt19937_64 rnd(1);
    struct Layout {
        const char* what;
        std::function<void(CBookmarks&)> fill;
    } const layouts[] = {
        {"1 M at random in 10 M lines", [&](CBookmarks& m) {
             while (m.Count() < kMarks)
                 m.Set(static_cast<int64_t>(rnd() % 10000000));
         }},
        {"every 1000th of 1 G lines", [](CBookmarks& m) {
             for (int64_t i = 0; i < kMarks; ++i)
                 m.Set(i * 1000);
         }},
        {"evenly over 2^31 lines", [](CBookmarks& m) {
             for (int64_t i = 0; i < kMarks; ++i)
                 m.Set(i * ((int64_t{1} << 31) / kMarks));
         }},
    };
    bool met = held <= 4 && reopen <= 0.1;
    for (const Layout& l : layouts) {
        const double bytes = BytesPerMark(l.fill);
        std::printf("%-34s %9.2f B/bookmark (target 4)\n", l.what, bytes);
        met = met && bytes <= 4;
    }

    // F2 from random lines among 1 M random bookmarks.
    CBookmarks spread;
    while (spread.Count() < kMarks)
        spread.Set(static_cast<int64_t>(rnd() % 10000000));
    int64_t sink = 0;
    constexpr int kMoves = 1000000;
    const double moves = BestSeconds(3, [&] {
        for (int i = 0; i < kMoves; ++i) {
            const auto line = static_cast<int64_t>(rnd() % 10000000);
            sink += spread.Next(line).value_or(0) + spread.Previous(line).value_or(0);
        }
    });
    std::printf("%-34s %9.0f ns (checksum %lld)\n", "next + previous among 1 M", moves / kMoves * 1e9,
                static_cast<long long>(sink % 10));
    std::printf("targets (memory <= 4 B a bookmark, reopen <= 100 ms): %s\n", met ? "met" : "NOT met");
    ::close(fd);
    return 0;
}
