// The overview strip beside a listing of the ten-million-line log: what
// feeding it the listing's own batches costs against the listing itself,
// for a text every line holds and one that 5 % hold; and its repaint with
// 10 M lines listed against 1 000 listed in the same file, with 1 M
// bookmarks, so that what a repaint costs shows not to grow with the lines.
//   bench_overview [DATADIR]   (default $ZABO_BENCH_DATA, else bench-data/ at the top)
#include <unistd.h>

#include <QCoreApplication>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "document/bookmarks.h"
#include "document/doc.h"
#include "document/line_index.h"
#include "view/screen_host.h"
#include "search/list_worker.h"
#include "view/overview_strip.h"
#include "bench_env.h"
#include "bench_tools.h"

namespace {

using Batches = std::vector<std::vector<uint32_t>>;
constexpr int kStripHeight = 1000;
constexpr int kPaints = 200;

// The batches a listing of text hands over, as they come.
Batches ListBatches(CListWorker& worker, CDoc& doc, const char* text)
{
    ListRequest r;
    r.generation = worker.NewGeneration();
    r.file = doc.OpenReader();
    r.query = {FilterMode::Plain, text, true, Encoding::Cp932};
    r.starts = doc.IndexSlice(Row(0), doc.EndRow());
    r.to = doc.EndRow();
    r.crLineEnds = doc.HasCrLineEnds();
    const int generation = r.generation;
    Batches batches;
    bool done = false;
    QObject context;
    QObject::connect(&worker, &CListWorker::Found, &context, [&](int g, const QVector<uint32_t>& found, int) {
        if (g == generation)
            batches.emplace_back(found.begin(), found.end());
    });
    QObject::connect(&worker, &CListWorker::Finished, &context, [&](int g, int, int) { done = done || g == generation; });
    worker.Start(std::move(r));
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return batches;
}

size_t LinesIn(const Batches& batches)
{
    size_t n = 0;
    for (const auto& b : batches)
        n += b.size();
    return n;
}

void Feed(COverviewStrip& strip, const Batches& batches)
{
    strip.StartList();
    for (const auto& b : batches)
        strip.AddListedLines(b);
}

// The median time of one paint of the strip, in milliseconds.
double PaintMs(COverviewStrip& strip)
{
    QImage img(strip.size(), QImage::Format_RGB32);
    std::vector<double> ms;
    for (int i = 0; i < kPaints; ++i) {
        const auto start = std::chrono::steady_clock::now();
        strip.render(&img);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(ms.begin(), ms.begin() + kPaints / 2, ms.end());
    return ms[kPaints / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    OffscreenBench bench(argc, argv, "bench_overview");
    const std::string dir = argc > 1 ? argv[1] : BenchDataDir();
    const std::string path = dir + "/log-10m-crlf.txt";
    CDoc doc(ScreenHost());
    if (access(path.c_str(), R_OK) != 0 || !(doc.OnOpenDocument(path.c_str()) && doc.WaitForIndex())) {
        std::fprintf(stderr, "bench_overview: cannot index %s (run bench/make-data)\n", path.c_str());
        return 1;
    }
    CListWorker worker;
    COverviewStrip strip;
    strip.resize(COverviewStrip::kWidth, kStripHeight);
    strip.SetLineCount(doc.m_nLines);
    std::printf("%d lines of %s, a strip of %d rows\n", doc.m_nLines, path.c_str(), kStripHeight);
    std::printf("%-24s %9s %9s %9s %9s %7s\n", "", "lines", "batches", "listing", "feeding", "ratio");
    bool met = true;
    Batches every;
    for (const char* text : {"ms handler", "ms"}) {
        Batches batches;
        const double list = BestSeconds(2, [&] { batches = ListBatches(worker, doc, text); });
        const double feed = BestSeconds(5, [&] { Feed(strip, batches); });
        std::printf("%-24s %9zu %9zu %8.3fs %7.2fms %7.4f (target 0.01)\n", text, LinesIn(batches), batches.size(),
                    list, feed * 1e3, feed / list);
        met = met && feed / list < 0.01;
        every = std::move(batches);
    }

    CBookmarks marks;
    for (int64_t line = 0; line < doc.m_nLines; line += 10)
        marks.Set(line);
    strip.SetBookmarks(&marks);
    Feed(strip, every);
    const double all = PaintMs(strip);
    Feed(strip, {std::vector<uint32_t>(every.front().begin(), every.front().begin() + 1000)});
    const double few = PaintMs(strip);
    std::printf("repaint, %zu lines listed and %lld bookmarks: %.3f ms (target 5); 1000 listed: %.3f ms; "
                "ratio %.2f (target 0.80 .. 1.25)\n",
                LinesIn(every), static_cast<long long>(marks.Count()), all, few, all / few);
    met = met && all < 5 && all / few > 0.8 && all / few < 1.25;
    std::printf("targets (feeding < 1 %% of the listing, repaint < 5 ms and independent of the lines listed): %s\n",
                met ? "met" : "NOT met");
    return 0;
}
