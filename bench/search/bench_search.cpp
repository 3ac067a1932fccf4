// Whole-file searches of the view against grep and ripgrep (one thread) over
// the same file, in one run: forward plain from line 0 to a match on the last
// line (grep -F -c), backward plain from the end to line 0, the same two for
// bytes the file does not hold (through the whole file to no match), and a
// pattern with a literal (grep -E -c). The
// view runs as the user has it: a real status bar offscreen, progress every
// 1000 lines with the message pump. Hot cache: the file is read before timing.
//   bench_search [DATADIR]   (default $ZABO_BENCH_DATA, else bench-data/ at the top)
#include <unistd.h>

#include <QMainWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "document/doc.h"
#include "view/screen_host.h"
#include "view/finddlg.h"
#include "platform/messages.h"
#include "platform/statusbar.h"
#include "view/vu.h"
#include "bench_env.h"
#include "bench_tools.h"

namespace {

constexpr int kRuns = 5;
constexpr const char* kAbsent = "NOWHERE-MARKER";  // bytes no line of the log holds

struct Figure {
    const char* what;
    std::function<void()> search;
    std::vector<std::string> grep;
    std::vector<std::string> rg;
    long count;         // lines the tools find
    double grepTarget;  // 0: none
    double rgTarget;
};

}  // namespace

int main(int argc, char** argv)
{
    OffscreenBench bench(argc, argv, "bench_search");
    const std::string dir = argc > 1 ? argv[1] : BenchDataDir();
    const std::string path = dir + "/log-10m-crlf.txt";
    if (access(path.c_str(), R_OK) != 0) {
        std::fprintf(stderr, "bench_search: %s is missing (run bench/make-data)\n", path.c_str());
        return 1;
    }

    QMainWindow main;
    auto* bar = new CStatusBar(&main);
    main.setStatusBar(bar);
    auto* view = new CVu(&main);
    main.setCentralWidget(view);
    main.resize(800, 600);
    main.show();
    AfxSetMainWnd(&main);
    CDoc doc(ScreenHost());
    doc.AddView(view);
    if (!(doc.OnOpenDocument(path.c_str()) && doc.WaitForIndex()) || doc.m_nLines < 2) {
        std::fprintf(stderr, "bench_search: cannot index %s\n", path.c_str());
        return 1;
    }
    view->OnInitialUpdate();
    const int last = doc.m_nLines - 1;
    GrepCount({"-F", "-c", "LASTLINE-MARKER"}, path);  // warm the page cache

    auto search = [&](int line, const char* text, unsigned flags, int regexOpt, int expectLine) {
        view->m_nCaretLine = view->m_nAnchorLine = line;
        view->m_nCaretCol = view->m_nAnchorCol = 0;
        view->OnFindReplace(FR_FINDNEXT | flags, text, regexOpt);
        if (view->m_nCaretLine != expectLine) {
            std::fprintf(stderr, "bench_search: \"%s\" ended on line %d, not %d\n", text, view->m_nCaretLine,
                         expectLine);
            std::exit(1);
        }
    };

    std::printf("%d lines of %s\n", doc.m_nLines, path.c_str());
    std::printf("%-32s %8s %8s %8s %8s %7s %7s %7s %7s %7s\n", "", "zabo", "(no bar)", "grep", "rg -j1",
                "/grep", "(no bar)", "/rg", "(no bar)", "target");
    const Figure figures[] = {
        {"forward plain to the last line", [&] { search(0, "LASTLINE-MARKER", FR_DOWN, 0, last); },
         {"-F", "-c", "LASTLINE-MARKER"}, {"-F", "-c", "LASTLINE-MARKER"}, 1, 0, 0.9},
        {"forward plain, absent", [&] { search(0, kAbsent, FR_DOWN, 0, 0); },
         {"-F", "-c", kAbsent}, {"-F", "-c", kAbsent}, 0, 0, 0.9},
        {"backward plain to line 0", [&] { search(doc.m_nLines, "FIRSTLINE-MARKER", 0, 0, 0); },
         {"-F", "-c", "FIRSTLINE-MARKER"}, {"-F", "-c", "FIRSTLINE-MARKER"}, 1, 0, 1.0},
        {"backward plain, absent", [&] { search(doc.m_nLines, kAbsent, 0, 0, doc.m_nLines); },
         {"-F", "-c", kAbsent}, {"-F", "-c", kAbsent}, 0, 0, 1.0},
        {"pattern LASTLINE-[A-Z]+", [&] { search(0, "LASTLINE-[A-Z]+", FR_DOWN, 1, last); },
         {"-E", "-c", "LASTLINE-[A-Z]+"}, {"-c", "LASTLINE-[A-Z]+"}, 1, 1.0, 2.0},
    };
    for (const Figure& f : figures) {
        // Without a match, grep counts 0 and rg writes no count.
        if (GrepCount(f.grep, path) != f.count || std::max(ToolCount("rg", f.rg, path), 0L) != f.count) {
            std::fprintf(stderr, "bench_search: grep or rg does not find \"%s\" %ld times\n", f.grep.back().c_str(),
                         f.count);
            return 1;
        }
        // One run of each in turn, so that a change of the machine's load
        // falls on all of them; the best of each.
        double zabo = 1e30, quiet = 1e30, grep = 1e30, rg = 1e30;
        for (int i = 0; i < kRuns; ++i) {
            AfxSetMainWnd(&main);
            zabo = std::min(zabo, BestSeconds(1, f.search));
            // The same search with no status bar to paint shows what the progress reports cost.
            AfxSetMainWnd(nullptr);
            quiet = std::min(quiet, BestSeconds(1, f.search));
            grep = std::min(grep, BestSeconds(1, [&] { GrepCount(f.grep, path); }));
            rg = std::min(rg, BestSeconds(1, [&] { ToolCount("rg", f.rg, path); }));
        }
        char target[32];
        if (f.grepTarget > 0)
            std::snprintf(target, sizeof target, "grep<=%.1f rg<=%.1f", f.grepTarget, f.rgTarget);
        else
            std::snprintf(target, sizeof target, "rg<=%.1f", f.rgTarget);
        std::printf("%-32s %7.3fs %7.3fs %7.3fs %7.3fs %7.2f %7.2f %7.2f %7.2f  %s\n", f.what, zabo, quiet, grep, rg,
                    zabo / grep, quiet / grep, zabo / rg, quiet / rg, target);
    }
    doc.RemoveView(view);
    return 0;
}
