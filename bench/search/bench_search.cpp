// Whole-file searches of the view against grep over the same file, in one run:
// forward plain from line 0 to a match on the last line (grep -F -c), backward
// plain from the end to line 0, and a pattern with a literal (grep -E -c). The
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
#include "search/finddlg.h"
#include "platform/messages.h"
#include "platform/statusbar.h"
#include "view/vu.h"
#include "bench_env.h"
#include "bench_tools.h"

namespace {

constexpr int kRuns = 3;

struct Figure {
    const char* what;
    std::function<void()> search;
    std::vector<std::string> grep;
    double target;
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
    CDoc doc;
    doc.AddView(view);
    if (!doc.OnOpenDocument(path.c_str()) || doc.m_nLines < 2) {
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
    std::printf("%-32s %9s %9s %9s %7s %7s %7s\n", "", "zabo", "(no bar)", "grep", "ratio", "(no bar)", "target");
    const Figure figures[] = {
        {"forward plain to the last line", [&] { search(0, "LASTLINE-MARKER", FR_DOWN, 0, last); },
         {"-F", "-c", "LASTLINE-MARKER"}, 1.5},
        {"backward plain to line 0", [&] { search(doc.m_nLines, "FIRSTLINE-MARKER", 0, 0, 0); },
         {"-F", "-c", "FIRSTLINE-MARKER"}, 3.0},
        {"pattern LASTLINE-[A-Z]+", [&] { search(0, "LASTLINE-[A-Z]+", FR_DOWN, 1, last); },
         {"-E", "-c", "LASTLINE-[A-Z]+"}, 2.0},
    };
    for (const Figure& f : figures) {
        if (GrepCount(f.grep, path) != 1) {
            std::fprintf(stderr, "bench_search: grep does not find \"%s\" once\n", f.grep.back().c_str());
            return 1;
        }
        AfxSetMainWnd(&main);
        const double zabo = BestSeconds(kRuns, f.search);
        // The same search with no status bar to paint shows what the progress reports cost.
        AfxSetMainWnd(nullptr);
        const double quiet = BestSeconds(kRuns, f.search);
        const double grep = BestSeconds(kRuns, [&] { GrepCount(f.grep, path); });
        std::printf("%-32s %8.3fs %8.3fs %8.3fs %7.2f %7.2f %7.1f\n", f.what, zabo, quiet, grep, zabo / grep,
                    quiet / grep, f.target);
    }
    doc.RemoveView(view);
    return 0;
}
