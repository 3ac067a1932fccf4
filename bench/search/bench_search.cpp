// Whole-file searches of the view against grep over the same file, in one run:
// forward plain from line 0 to a match on the last line (grep -F -c), backward
// plain from the end to line 0, and a pattern with a literal (grep -E -c). The
// view runs as the user has it: a real status bar offscreen, progress every
// 1000 lines with the message pump. Hot cache: the file is read before timing.
//   bench_search [DATADIR]   (default $ZABO_BENCH_DATA, else bench-data/ at the top)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QMainWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "doc/doc.h"
#include "search/finddlg.h"
#include "util/messages.h"
#include "util/statusbar.h"
#include "view/vu.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 3;

double Best(const std::function<void()>& run)
{
    double best = 1e30;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// Runs grep with args over path, its output discarded.
void Grep(const std::vector<std::string>& args, const std::string& path)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv{const_cast<char*>("grep")};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(const_cast<char*>(path.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, "grep", &actions, nullptr, argv.data(), environ) != 0) {
        std::perror("grep");
        std::exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
}

void Report(const char* what, double zabo, const char* tool, double reference, double target)
{
    std::printf("%-34s zabo %7.3f s   %-8s %7.3f s   ratio %5.2f (target %.1f)\n", what, zabo, tool, reference,
                zabo / reference, target);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const char* env = std::getenv("ZABO_BENCH_DATA");
    const std::string dir = argc > 1 ? argv[1] : env ? env : ZABO_BENCH_DATA_DEFAULT;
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
    Grep({"-F", "-c", "LASTLINE-MARKER"}, path);  // warm the page cache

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
    const double forward = Best([&] { search(0, "LASTLINE-MARKER", FR_DOWN, 0, last); });
    const double grepF = Best([&] { Grep({"-F", "-c", "LASTLINE-MARKER"}, path); });
    Report("forward plain to the last line", forward, "grep -F", grepF, 1.5);

    const double backward = Best([&] { search(doc.m_nLines, "FIRSTLINE-MARKER", 0, 0, 0); });
    const double grepB = Best([&] { Grep({"-F", "-c", "FIRSTLINE-MARKER"}, path); });
    Report("backward plain to line 0", backward, "grep -F", grepB, 3.0);

    const double pattern = Best([&] { search(0, "LASTLINE-[A-Z]+", FR_DOWN, 1, last); });
    const double grepE = Best([&] { Grep({"-E", "-c", "LASTLINE-[A-Z]+"}, path); });
    Report("pattern LASTLINE-[A-Z]+ forward", pattern, "grep -E", grepE, 2.0);

    // What the progress reports cost: the same forward search with no status bar to paint.
    AfxSetMainWnd(nullptr);
    const double quiet = Best([&] { search(0, "LASTLINE-MARKER", FR_DOWN, 0, last); });
    std::printf("forward plain without the status line: %.3f s (progress is %.0f%% of the search)\n", quiet,
                100.0 * (forward - quiet) / forward);
    doc.RemoveView(view);
    return 0;
}
