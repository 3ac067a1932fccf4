// Listing every matching line of the 10 000 000-line log on the worker's
// thread, against grep -c with the same expression in one run: a text that
// 5 % of the lines hold, in each mode, and one that every line holds for the
// list's memory a line. Hot cache: the file is read before timing.
//   bench_matchlist [DATADIR]   (default $ZABO_BENCH_DATA, else bench-data/ at the top)
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "document/doc.h"
#include "search/line_starts.h"
#include "search/list_worker.h"
#include "bench_env.h"
#include "bench_tools.h"

namespace {

constexpr int kRuns = 3;

// The lines found, in the list's store.
std::vector<uint32_t> List(CListWorker& worker, CDoc& doc, FilterQuery query)
{
    ListRequest r;
    r.generation = worker.NewGeneration();
    r.path = doc.GetPathName();
    r.query = std::move(query);
    r.starts = std::make_shared<CLineStarts>(doc, 0, doc.m_nLines);
    r.to = doc.m_nLines;
    r.crLineEnds = doc.HasCrLineEnds();
    std::vector<uint32_t> lines;
    QEventLoop loop;
    const int generation = r.generation;
    auto a = QObject::connect(&worker, &CListWorker::Found, &loop, [&](int g, const QVector<uint32_t>& found, int) {
        if (g == generation)
            lines.insert(lines.end(), found.begin(), found.end());
    });
    auto b = QObject::connect(&worker, &CListWorker::Finished, &loop, [&](int g, int, int) {
        if (g == generation)
            loop.quit();
    });
    worker.Start(std::move(r));
    loop.exec();
    QObject::disconnect(a);
    QObject::disconnect(b);
    return lines;
}

struct Figure {
    const char* what;
    FilterMode mode;
    const char* text;
    std::vector<std::string> grep;
};

}  // namespace

int main(int argc, char** argv)
{
    OffscreenBench bench(argc, argv, "bench_matchlist");
    const std::string dir = argc > 1 ? argv[1] : BenchDataDir();
    const std::string path = dir + "/log-10m-crlf.txt";
    CDoc doc;
    if (access(path.c_str(), R_OK) != 0 || !(doc.OnOpenDocument(path.c_str()) && doc.WaitForIndex())) {
        std::fprintf(stderr, "bench_matchlist: cannot index %s (run bench/make-data)\n", path.c_str());
        return 1;
    }
    setenv("LC_ALL", "C", 1);
    GrepCount({"-F", "-c", "LASTLINE-MARKER"}, path);  // warm the page cache
    CListWorker worker;
    std::printf("%d lines of %s\n", doc.m_nLines, path.c_str());
    std::printf("%-36s %9s %9s %9s %7s %7s\n", "", "lines", "zabo", "grep", "ratio", "target");
    const Figure figures[] = {
        {"plain \"ms handler\" (grep -F)", FilterMode::Plain, "ms handler", {"-F", "-c", "ms handler"}},
        {"pattern \"[0-9]ms handler\" (grep -E)", FilterMode::Pattern, "[0-9]ms handler",
         {"-E", "-c", "[0-9]ms handler"}},
        {"full \"[0-9]ms handler\" (grep -E)", FilterMode::Pcre2, "[0-9]ms handler", {"-E", "-c", "[0-9]ms handler"}},
        {"full \"\\dms handler\" (grep -P)", FilterMode::Pcre2, "\\dms handler", {"-P", "-c", "\\dms handler"}},
    };
    int status = 0;
    for (const Figure& f : figures) {
        std::vector<uint32_t> lines;
        const double zabo = BestSeconds(kRuns, [&] { lines = List(worker, doc, {f.mode, f.text, true, Encoding::Cp932}); });
        long count = 0;
        const double grep = BestSeconds(kRuns, [&] { count = GrepCount(f.grep, path); });
        if (count != static_cast<long>(lines.size())) {
            std::fprintf(stderr, "bench_matchlist: %s listed %zu lines, grep counts %ld\n", f.what, lines.size(), count);
            status = 1;
        }
        std::printf("%-36s %9zu %8.3fs %8.3fs %7.2f %7.1f\n", f.what, lines.size(), zabo, grep, zabo / grep, 1.5);
    }
    // Every line matches: the list's store, by what it holds allocated.
    const std::vector<uint32_t> all = List(worker, doc, {FilterMode::Plain, "ms", true, Encoding::Cp932});
    std::printf("every line listed: %zu lines, %.2f bytes a line held (target 8)\n", all.size(),
                all.empty() ? 0.0 : 4.0 * all.capacity() / all.size());
    return status;
}
