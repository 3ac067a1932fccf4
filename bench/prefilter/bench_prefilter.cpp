// The match list's kernel on one thread: the lines of the 10 000 000-line log
// that a full expression matches, counted by the prefilter and the filter's
// test of each line it names (but where the prefilter knows a candidate to be
// a match; also with every such line tested), against rg -c (with -j1 and
// without) and against the filter alone: on every line, and as the list runs
// it today (the filter's own candidates: one literal, or one match over the
// block).
// Half the log's lines hold INFO. Blocks of 1 MiB of whole lines through a
// mapping of the file, lines copied as the listing copies them. Hot cache,
// the best of five runs, each path taking its turn. Counts must equal rg's.
//   bench_prefilter [DATADIR]   (default $ZABO_BENCH_DATA, else bench-data/ at the top)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_data.h"
#include "bench_tools.h"
#include "document/doc.h"
#include "search/line_filter.h"
#include "search/prefilter.h"

namespace {

constexpr int kRuns = 5;
constexpr size_t kBlock = 1 << 20;
constexpr double kTarget = 1.2;  // the kernel against rg -c -j1, where a literal is known

struct Figure {
    const char* text;
    bool matchCase;
};

// Where each block of about kBlock bytes of whole lines begins, and the end.
std::vector<size_t> BlockStarts(const char* file, size_t size)
{
    std::vector<size_t> starts{0};
    while (starts.back() < size) {
        size_t end = std::min(size, starts.back() + kBlock);
        if (end < size) {
            const void* nl = memrchr(file + starts.back(), '\n', end - starts.back());
            end = nl ? static_cast<const char*>(nl) - file + 1 : end;
        }
        starts.push_back(end);
    }
    return starts;
}

// Counts the lines of each block that filter matches, testing those that next
// names (next(block, n, pos): the offset of a place whose line may match, -1
// for none after pos) but those that known says match (known(line, len, col)).
long CountLines(const char* file, const std::vector<size_t>& blocks, CLineFilter& filter,
                const std::function<int64_t(const char*, size_t, size_t)>& next,
                const std::function<bool(const char*, size_t, size_t)>& known)
{
    long count = 0;
    char text[kLineBuffer];
    for (size_t b = 0; b + 1 < blocks.size(); ++b) {
        const char* block = file + blocks[b];
        const size_t n = blocks[b + 1] - blocks[b];
        for (size_t pos = 0; pos < n;) {
            const int64_t at = next(block, n, pos);
            if (at < 0)
                break;
            const void* before = memrchr(block + pos, '\n', at - pos);
            const size_t start = before ? static_cast<const char*>(before) - block + 1 : pos;
            const void* nl = std::memchr(block + at, '\n', n - at);
            const size_t end = nl ? static_cast<const char*>(nl) - block + 1 : n;
            if (known(block + start, end - start, at - start)) {
                ++count;
            } else {
                const int len = CopyLineText(text, block + start,
                                             static_cast<int>(std::min<size_t>(end - start, kLineBuffer)), false,
                                             filter.Query().encoding);
                count += filter.Matches(WholeRow(text, len));
            }
            pos = end;
        }
    }
    return count;
}

long RgCount(const std::string& text, bool matchCase, bool oneThread, const std::string& path)
{
    std::vector<std::string> args{"rg", "-c"};
    if (oneThread)
        args.push_back("-j1");
    if (!matchCase)
        args.push_back("-i");
    args.insert(args.end(), {"-e", text, path});
    std::string out;
    RunTool(args, &out);
    return out.empty() ? 0 : std::strtol(out.c_str(), nullptr, 10);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string dir = argc > 1 ? argv[1] : BenchDataDir();
    const std::string path = dir + "/log-10m-crlf.txt";
    const int fd = open(path.c_str(), O_RDONLY);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
        std::fprintf(stderr, "bench_prefilter: cannot open %s (run bench/make-data)\n", path.c_str());
        return 1;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    const auto* file = static_cast<const char*>(mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0));
    if (file == MAP_FAILED) {
        std::perror("mmap");
        return 1;
    }
    madvise(const_cast<char*>(file), size, MADV_WILLNEED);
    const std::vector<size_t> blocks = BlockStarts(file, size);
    setenv("LC_ALL", "C", 1);
    std::printf("%s: %ld lines hold INFO (rg -c)\n", path.c_str(), RgCount("INFO", true, false, path));
    std::printf("zabo: prefilter, and the filter's test of the lines it is not sure of;\n"
                "tested: the same with every line it names tested; every: the filter on every line;\n"
                "today: the filter on the lines its own candidates name\n");
    std::printf("%-22s %9s %8s %8s %8s %8s %8s %8s %8s %8s %8s %8s %6s\n", "full expression", "lines", "zabo",
                "tested", "rg -j1", "rg", "every", "today", "/rg -j1", "tested/", "/rg", "/every", "target");
    const Figure figures[] = {
        {"error|warn", false}, {"ERROR|WARN", true},       {"(?i)timeout", true},   {"INFO", true},
        {"\\d+ ms handler", true}, {"user [0-9]+ logged", true}, {"[A-Z]{5}\\s", true},
    };
    int status = 0;
    for (const Figure& f : figures) {
        const FilterQuery query{FilterMode::Pcre2, f.text, f.matchCase, Encoding::Cp932};
        CLineFilter filter(query);
        if (!filter.Compile(nullptr)) {
            std::fprintf(stderr, "bench_prefilter: %s does not compile\n", f.text);
            return 1;
        }
        const std::unique_ptr<CPrefilter> prefilter = CPrefilter::Compile(query);
        auto byPrefilter = [&](const char* block, size_t n, size_t pos) {
            return prefilter ? prefilter->NextCandidate(block, n, pos) : static_cast<int64_t>(pos);
        };
        auto everyLine = [](const char*, size_t, size_t pos) { return static_cast<int64_t>(pos); };
        auto today = [&](const char* block, size_t n, size_t pos) {
            filter.SetBlock(block, static_cast<int>(n), true);
            return static_cast<int64_t>(filter.NextCandidate(static_cast<int>(pos)));
        };
        auto sure = [&](const char* line, size_t len, size_t col) {
            return prefilter && prefilter->MatchesAt(line, len, col);
        };
        auto unsure = [](const char*, size_t, size_t) { return false; };
        constexpr int kPaths = 6;
        long counts[kPaths] = {};
        double best[kPaths];
        std::fill(best, best + kPaths, 1e30);
        const std::function<long()> runs[kPaths] = {
            [&] { return CountLines(file, blocks, filter, byPrefilter, sure); },
            [&] { return CountLines(file, blocks, filter, byPrefilter, unsure); },
            [&] { return RgCount(f.text, f.matchCase, true, path); },
            [&] { return RgCount(f.text, f.matchCase, false, path); },
            [&] { return CountLines(file, blocks, filter, everyLine, unsure); },
            [&] { return CountLines(file, blocks, filter, today, unsure); },
        };
        for (int r = 0; r < kRuns; ++r)
            for (int i = 0; i < kPaths; ++i)
                best[i] = std::min(best[i], BestSeconds(1, [&] { counts[i] = runs[i](); }));
        if (!std::all_of(counts, counts + kPaths, [&](long c) { return c == counts[2]; })) {
            std::fprintf(stderr, "bench_prefilter: %s counts %ld %ld %ld %ld %ld %ld (columns in order)\n", f.text,
                         counts[0], counts[1], counts[2], counts[3], counts[4], counts[5]);
            status = 1;
        }
        const std::string what = std::string(f.text) + (f.matchCase ? "" : " (-i)");
        const double ratio = best[0] / best[2];
        std::printf("%-22s %9ld %7.3fs %7.3fs %7.3fs %7.3fs %7.3fs %7.3fs %8.2f %8.2f %8.2f %8.2f %6s\n", what.c_str(),
                    counts[0], best[0], best[1], best[2], best[3], best[4], best[5], ratio, best[1] / best[2],
                    best[0] / best[3], best[0] / best[4], prefilter ? "1.2" : "-");
        if (!prefilter)
            std::printf("  no literal: every line is tested\n");
        else if (ratio > kTarget)
            std::printf("  above the target\n");
        else if (prefilter->CandidatesMatch())
            std::printf("  a choice among literals: a candidate on a character's first byte is a match\n");
    }
    munmap(const_cast<char*>(file), size);
    close(fd);
    return status;
}
