// Compressed logs: the one pass with its line ends counted against
// `zcat | wc -l` (and zstd's and xz's), random page reads, the whole text
// read forward (and backward) through reads of a MiB against `zcat >
// /dev/null`, and the checkpoints' memory, on the generated LF log
// compressed as its tools compress by default (`gzip -6`, `zstd -3`, which
// writes one frame, and `xz -T0 -6`, which writes blocks of 24 MiB). The
// compressed files are made once, beside the log. Hot cache, best of five.
//   bench_compress [DATADIR]   (default $ZABO_BENCH_DATA, else bench-data/ at the top)
#include <fcntl.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_data.h"
#include "bench_tools.h"
#include "compress/compressed_reader.h"
#include "compress/decompress_pass.h"

namespace {

constexpr int kRuns = 5;
constexpr int kPageReads = 100;
constexpr size_t kPage = 64 << 10;
constexpr size_t kStep = 1 << 20;

// The line ends in [p, p + n), 16 bytes a step: what the index does with
// the text, without its memory.
uint64_t CountLineEnds(const char* p, size_t n)
{
    uint64_t count = 0;
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    for (; i + 16 <= n; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        count += __builtin_popcount(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
    }
#endif
    for (; i < n; ++i)
        count += p[i] == '\n';
    return count;
}

// Runs args and writes its output to path (through a temporary name, so that
// a run cut short leaves nothing that looks whole).
bool RunToFile(const std::vector<std::string>& args, const std::string& path)
{
    std::string out;
    if (RunTool(args, &out) != 0)
        return false;
    const std::string part = path + ".part";
    FILE* f = std::fopen(part.c_str(), "wb");
    const bool written = f && std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return f && std::fclose(f) == 0 && written && std::rename(part.c_str(), path.c_str()) == 0;
}

struct Target {
    const char* name;
    Compression format;
    const char* suffix;
    std::vector<std::string> compress;  // the text's path follows
    const char* cat;                     // the tool that writes the text to its output
};

struct PassFigures {
    double seconds = 0;
    uint64_t lines = 0;
    std::shared_ptr<const CheckpointTable> table;
};

PassFigures TimePass(int fd, Compression format)
{
    PassFigures best;
    best.seconds = BestSeconds(1, [&] {
        uint64_t lines = 0;
        const PassResult result = DecompressPass(fd, format, [&](const char* p, size_t n) {
            lines += CountLineEnds(p, n);
            return true;
        });
        if (result.status != PassStatus::Complete)
            std::printf("  pass: %s\n", PassMessage(result).c_str());
        best.lines = lines;
        best.table = result.table;
    });
    return best;
}

// Reads the whole text through reads of kStep, forward or from the end back.
double TimeWholeRead(const std::shared_ptr<const CheckpointTable>& table, int fd, bool backward)
{
    std::vector<char> buf(kStep);
    return BestSeconds(1, [&] {
        CompressedReader reader(table, fd);
        const uint64_t size = table->Size();
        for (uint64_t i = 0; i < size; i += kStep) {
            const uint64_t at = backward ? (size - i > kStep ? size - i - kStep : 0) : i;
            if (reader.Read(buf.data(), at, kStep) < 0)
                std::printf("  read failed at %llu\n", static_cast<unsigned long long>(at));
        }
    });
}

// The 99th percentile of kPageReads reads of a page at random offsets, in seconds.
double PageReadP99(const std::shared_ptr<const CheckpointTable>& table, int fd)
{
    std::mt19937_64 rnd(5);
    std::vector<char> buf(kPage);
    std::vector<double> times;
    CompressedReader reader(table, fd);
    for (int i = 0; i < kPageReads; ++i) {
        const uint64_t at = rnd() % (table->Size() - kPage);
        times.push_back(BestSeconds(1, [&] { reader.Read(buf.data(), at, kPage); }));
    }
    std::sort(times.begin(), times.end());
    return times[kPageReads * 99 / 100 - 1];
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string dir = argc > 1 ? argv[1] : BenchDataDir();
    const std::string text = dir + "/log-10m-lf.txt";
    if (!std::filesystem::exists(text)) {
        std::printf("%s: missing (run bench/make-data)\n", text.c_str());
        return 1;
    }
    const Target targets[] = {
        {"gzip -6", Compression::Gzip, ".gz", {"gzip", "-6", "-c"}, "zcat"},
        {"zstd -3", Compression::Zstd, ".zst", {"zstd", "-3", "-q", "-c"}, "zstdcat"},
        {"xz -T0 -6", Compression::Xz, ".xz", {"xz", "-T0", "-6", "-c"}, "xzcat"},
    };
    int status = 0;
    for (const Target& t : targets) {
        const std::string path = text + t.suffix;
        std::vector<std::string> compress = t.compress;
        compress.push_back(text);
        if (!std::filesystem::exists(path) && !RunToFile(compress, path)) {
            std::printf("%s: could not be made\n", path.c_str());
            return 1;
        }
        const int fd = open(path.c_str(), O_RDONLY);
        if (DetectCompression(fd) != t.format) {
            std::printf("%s: not taken as %s\n", path.c_str(), CompressionName(t.format));
            return 1;
        }
        const std::string pipeline = std::string(t.cat) + " '" + path + "' | wc -l";
        // The pass and the pipeline take turns, the best of each counts.
        PassFigures pass;
        pass.seconds = 1e30;
        double tool = 1e30;
        std::string toolLines;
        for (int run = 0; run < kRuns; ++run) {
            tool = std::min(tool, BestSeconds(1, [&] { RunTool({"sh", "-c", pipeline}, &toolLines); }));
            PassFigures once = TimePass(fd, t.format);
            if (once.seconds < pass.seconds)
                pass = once;
        }
        if (std::to_string(pass.lines) != toolLines.substr(0, toolLines.find('\n'))) {
            std::printf("%s: the pass counted %llu lines, wc -l %s", t.name,
                        static_cast<unsigned long long>(pass.lines), toolLines.c_str());
            status = 1;
        }
        const CheckpointTable& table = *pass.table;
        std::printf("%-10s %.0f MB of text, %zu checkpoints, %.0f MB cached\n", t.name, table.Size() / 1e6,
                    table.Count(), table.CachedBytes() / 1e6);
        std::printf("  pass + line ends / %s | wc -l   %5.2f   (%.3f s / %.3f s; target <= 1.0)\n", t.cat,
                    pass.seconds / tool, pass.seconds, tool);
        std::printf("  checkpoint memory / text         %5.3f %% (%zu bytes; target <= 1 %%)\n",
                    100.0 * table.MemoryBytes() / table.Size(), table.MemoryBytes());
        if (t.format == Compression::Gzip) {
            double cat = 1e30, forward = 1e30, backward = 1e30;
            for (int run = 0; run < kRuns; ++run) {
                cat = std::min(cat, BestSeconds(1, [&] { RunTool({t.cat, path}); }));
                forward = std::min(forward, TimeWholeRead(pass.table, fd, false));
            }
            for (int run = 0; run < kRuns; ++run)
                backward = std::min(backward, TimeWholeRead(pass.table, fd, true));
            std::printf("  page read at random, p99 of %d    %5.1f ms (target <= 50)\n", kPageReads,
                        PageReadP99(pass.table, fd) * 1e3);
            std::printf("  reads of 1 MiB forward / %s      %5.2f   (%.3f s / %.3f s; target <= 1.2)\n", t.cat,
                        forward / cat, forward, cat);
            std::printf("  the same backward / forward      %5.2f   (%.3f s)\n", backward / forward, backward);
        }
        close(fd);
    }
    return status;
}
