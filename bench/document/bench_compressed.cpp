// Compressed logs opened as documents: the whole index against the tool
// that decompresses the file piped to `wc -l`, the time from the open to
// the first page painted while the index is built, and, for the gzip file,
// jumps to random lines painted in a view, the checkpoints' memory against
// the text, and a plain search from line 0 to the last line against the
// decompressor piped to `rg -j1 -F -c`. On the generated LF log compressed
// by bench/make-data (gzip -6, zstd -3, xz -6). Hot cache: each file is
// read once before it is timed; the document and its tool take turns, the
// best of each counts.
//   bench_compressed [DATADIR]   (default $ZABO_BENCH_DATA, else bench-data/ at the top)
#include <unistd.h>

#include <QMainWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "document/compressed_source.h"
#include "document/doc.h"
#include "view/finddlg.h"
#include "view/screen_host.h"
#include "view/vu.h"
#include "bench_env.h"
#include "bench_tools.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 3;
constexpr int kJumps = 100;
constexpr int kPageRows = 60;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

void Warm(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    static char buf[1 << 20];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    }
}

double TimeIndex(const std::string& path, int* lines)
{
    CDoc doc(ScreenHost());
    const auto start = Clock::now();
    doc.OnOpenDocument(path.c_str());
    doc.WaitForIndex();
    const double seconds = Seconds(start);
    *lines = doc.CountLines();
    return seconds;
}

// From the open to the first page painted in a view, the index being built.
double FirstPage(const std::string& path)
{
    CDoc doc(ScreenHost());
    CVu view;
    doc.AddView(&view);
    ShowWithRows(view, kPageRows);
    double seconds = 1e30;
    const auto start = Clock::now();
    QObject::connect(&view, &CVu::Appended, [&] {
        if (seconds > 1e29 && doc.m_nLines >= view.m_nPageLines) {
            view.repaint();
            seconds = Seconds(start);
        }
    });
    doc.OnOpenDocument(path.c_str());
    view.OnInitialUpdate();
    while (seconds > 1e29 && doc.IsIndexing())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The rest of the build is cancelled with the document.
    doc.RemoveView(&view);
    return seconds;
}

struct Target {
    const char* name;
    const char* suffix;
    const char* cat;
};

}  // namespace

int main(int argc, char** argv)
{
    OffscreenBench bench(argc, argv, "bench_compressed");
    const std::string dir = argc > 1 ? argv[1] : BenchDataDir();
    const Target targets[] = {{"gzip -6", ".gz", "zcat"}, {"zstd -3", ".zst", "zstdcat"}, {"xz -6", ".xz", "xzcat"}};
    bool ok = true;
    for (const Target& t : targets) {
        const std::string path = dir + "/log-10m-lf.txt" + t.suffix;
        if (access(path.c_str(), R_OK) != 0) {
            std::printf("%s: missing (run bench/make-data)\n", path.c_str());
            ok = false;
            continue;
        }
        Warm(path);
        const std::string pipeline = std::string(t.cat) + " '" + path + "' | wc -l";
        double index = 1e30, tool = 1e30, first = 1e30;
        int lines = 0;
        std::string toolLines;
        for (int run = 0; run < kRuns; ++run) {
            tool = std::min(tool, BestSeconds(1, [&] { RunTool({"sh", "-c", pipeline}, &toolLines); }));
            index = std::min(index, TimeIndex(path, &lines));
            first = std::min(first, FirstPage(path));
        }
        if (std::to_string(lines) != toolLines.substr(0, toolLines.find('\n'))) {
            std::printf("%s: the document counts %d lines, wc -l %s", t.name, lines, toolLines.c_str());
            ok = false;
        }
        std::printf("%-8s %d lines\n", t.name, lines);
        std::printf("  index / %s | wc -l   %6.2f   (%.3f s / %.3f s; target <= 1.0)\n", t.cat, index / tool, index,
                    tool);
        std::printf("  first page painted       %6.3f s (target <= 0.1)\n", first);
        if (std::string(t.suffix) != ".gz")
            continue;

        QMainWindow main;
        auto* view = new CVu(&main);
        main.setCentralWidget(view);
        main.resize(800, 600);
        main.show();
        CDoc doc(ScreenHost());
        doc.AddView(view);
        if (!(doc.OnOpenDocument(path.c_str()) && doc.WaitForIndex())) {
            ok = false;
            continue;
        }
        view->OnInitialUpdate();
        QCoreApplication::processEvents();
        const std::unique_ptr<CFileReader> reader = doc.OpenReader();
        const auto* source = dynamic_cast<const CCompressedSource*>(reader.get());
        if (source)
            std::printf("  checkpoint memory / text %6.3f %% (%zu bytes beside %.0f MB of index; target <= 1 %%)\n",
                        100.0 * source->Table()->MemoryBytes() / source->Size(), source->Table()->MemoryBytes(),
                        4.0 * doc.m_nLines / 1e6);
        // Each jump lands on a line of its own and paints the page.
        std::mt19937 rnd(20261205);
        std::vector<double> jumps;
        for (int i = 0; i < kJumps; ++i) {
            const int line = static_cast<int>(rnd() % static_cast<unsigned>(doc.m_nLines));
            const long drawn = view->m_nRowsDrawn;
            const auto start = Clock::now();
            view->GotoLine(line);
            view->repaint();
            jumps.push_back(Seconds(start));
            if (view->m_nRowsDrawn == drawn) {
                std::printf("  a jump painted nothing\n");
                ok = false;
            }
        }
        std::sort(jumps.begin(), jumps.end());
        std::printf("  jump and paint, p99 of %d %6.1f ms (target <= 50)\n", kJumps, jumps[kJumps * 99 / 100 - 1] * 1e3);

        const int last = doc.m_nLines - 1;
        const std::string rg = std::string(t.cat) + " '" + path + "' | rg -j1 -F -c LASTLINE-MARKER";
        double search = 1e30, rgTime = 1e30;
        std::string rgCount;
        for (int run = 0; run < kRuns; ++run) {
            rgTime = std::min(rgTime, BestSeconds(1, [&] { RunTool({"sh", "-c", rg}, &rgCount); }));
            search = std::min(search, BestSeconds(1, [&] {
                view->m_nCaretLine = view->m_nAnchorLine = 0;
                view->m_nCaretCol = view->m_nAnchorCol = 0;
                view->OnFindReplace(FR_FINDNEXT | FR_DOWN, "LASTLINE-MARKER", 0);
            }));
            if (view->m_nCaretLine != last || rgCount != "1\n") {
                std::printf("  the search ended on line %d, not %d (rg: %s)\n", view->m_nCaretLine, last,
                            rgCount.c_str());
                ok = false;
            }
        }
        std::printf("  search to the last line / %s | rg -j1 -F -c   %5.2f   (%.3f s / %.3f s; target <= 1.2)\n", t.cat,
                    search / rgTime, search, rgTime);
        doc.RemoveView(view);
    }
    return ok ? 0 : 1;
}
