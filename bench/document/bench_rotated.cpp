// A rotated log opened as one document: fifteen files, the live one plain and
// fourteen compressed with gzip -6, cut from the ten-million-line benchmark
// log (2 GiB of text in all; ZABO_BENCH_ROTATED_MIB sets another total),
// from the open to the whole index, against `zcat -f` of every file in the
// set's order `| wc -l`. Hot cache; the runs alternate with the reference.
//   bench_rotated [DATADIR]   (default $ZABO_BENCH_DATA, else bench-data/ at the top)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "document/doc.h"
#include "bench_data.h"
#include "bench_env.h"
#include "bench_tools.h"

namespace {

constexpr int kRuns = 3;
constexpr int kParts = 15;

// The offset of the first line start at or after offset in the file open as fd.
int64_t LineStartFrom(int fd, int64_t offset)
{
    char buf[65536];
    for (;;) {
        const ssize_t got = pread(fd, buf, sizeof buf, offset);
        if (got <= 0)
            return offset;
        for (ssize_t i = 0; i < got; ++i)
            if (buf[i] == '\n')
                return offset + i + 1;
        offset += got;
    }
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// The set's files, oldest first: made from source once (a stamp says for
// which total), each a slice of whole lines of it.
std::vector<std::string> MakeSet(const std::string& dir, const std::string& source, int64_t total)
{
    const std::string folder = dir + "/rotated-set-15";
    std::vector<std::string> files;
    for (int i = 0; i < kParts; ++i)
        files.push_back(folder + (i + 1 < kParts ? "/app.log." + std::to_string(kParts - 1 - i) + ".gz" : "/app.log"));
    const std::string stamp = folder + "/made-for";
    std::string made;
    std::getline(std::ifstream(stamp), made);
    if (made == std::to_string(total))
        return files;
    RunTool({"mkdir", "-p", folder});
    const int fd = open(source.c_str(), O_RDONLY);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size < total / kParts * 2) {
        std::printf("%s: missing or too short (run bench/make-data)\n", source.c_str());
        std::exit(1);
    }
    const int64_t part = total / kParts;
    for (int i = 0; i < kParts; ++i) {
        const int64_t from = LineStartFrom(fd, i * part % (st.st_size - part));
        const int64_t to = LineStartFrom(fd, from + part);
        const std::string slice =
            "tail -c +" + std::to_string(from + 1) + " " + Quoted(source) + " | head -c " + std::to_string(to - from);
        const std::string compress = i + 1 < kParts ? " | $(command -v pigz || echo gzip) -6" : "";
        if (RunTool({"sh", "-c", slice + compress + " > " + Quoted(files[i])}) != 0) {
            std::printf("could not write %s\n", files[i].c_str());
            std::exit(1);
        }
    }
    close(fd);
    std::ofstream(stamp) << total << "\n";
    return files;
}

}  // namespace

int main(int argc, char** argv)
{
    OffscreenBench bench(argc, argv, "bench_rotated");
    const std::string dir = argc > 1 ? argv[1] : BenchDataDir();
    const char* mib = std::getenv("ZABO_BENCH_ROTATED_MIB");
    const int64_t total = (mib ? std::atoll(mib) : 2048) << 20;
    const std::vector<std::string> files = MakeSet(dir, dir + "/log-10m-lf.txt", total);

    std::string all;
    for (const std::string& file : files)
        all += " " + Quoted(file);
    const std::string reference = "zcat -f" + all + " | wc -l";
    std::string counted;
    RunTool({"sh", "-c", reference}, &counted);  // and the files are in the cache
    const long lines = std::strtol(counted.c_str(), nullptr, 10);

    double ours = 1e9, theirs = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        theirs = std::min(theirs, BestSeconds(1, [&] { RunTool({"sh", "-c", reference}); }));
        CDoc doc;
        bool opened = false;
        ours = std::min(ours, BestSeconds(1, [&] {
                            doc.OpenNextAsRotatedSet();
                            opened = doc.OnOpenDocument(files.back().c_str()) && doc.WaitForIndex();
                        }));
        if (!opened || doc.CountLines() != lines || doc.SetParts() != files.size()) {
            std::printf("the set opened with %d lines in %zu parts; zcat | wc -l counts %ld in %zu\n", doc.CountLines(),
                        doc.SetParts(), lines, files.size());
            return 1;
        }
    }
    std::printf("rotated set of %d files (%.0f MiB of text, %ld lines)\n", kParts, total / 1048576.0, lines);
    std::printf("  open to the whole index / zcat -f | wc -l   %5.2f   (%.3f s / %.3f s; target <= 1.0)\n",
                ours / theirs, ours, theirs);
    return 0;
}
