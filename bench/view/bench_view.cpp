// Page moves and one-row scrolls of the text view, per call and in rows
// drawn, on the ten-million-line log and on its first thousand lines; the
// figures must not depend on the file's size.
//   bench_view [DATAFILE...]   default: log-10m-crlf.txt and log-1k-crlf.txt
//                              in $ZABO_BENCH_DATA (default /work/main/bench-data)
#include <QApplication>
#include <QFontMetrics>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "doc/doc.h"
#include "util/messages.h"
#include "util/profile.h"
#include "view/vu.h"

namespace {

constexpr int kRows = 50;
constexpr int kCalls = 400;
constexpr int kBatches = 7;

struct Figure {
    double usPerCall = 0;
    double rowsPerCall = 0;
};

using Clock = std::chrono::steady_clock;

// Median over batches of the time per call of move, and the rows it drew.
template <class Move>
Figure Measure(CVu& view, Move&& move)
{
    std::vector<double> us;
    long rows = 0, calls = 0;
    for (int b = 0; b < kBatches; ++b) {
        const long before = view.m_nRowsDrawn;
        const auto t0 = Clock::now();
        for (int i = 0; i < kCalls; ++i)
            move();
        const auto t1 = Clock::now();
        rows += view.m_nRowsDrawn - before;
        calls += kCalls;
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() / kCalls);
        QCoreApplication::processEvents();
    }
    std::sort(us.begin(), us.end());
    return Figure{us[us.size() / 2], static_cast<double>(rows) / calls};
}

struct Result {
    std::string file;
    int lines = 0;
    Figure page, scroll;
};

bool Run(const std::string& path, Result* out)
{
    CDoc doc;
    if (!doc.OnOpenDocument(path.c_str()) || doc.m_nLines < 4 * kRows) {
        std::fprintf(stderr, "bench_view: %s: not opened or too short\n", path.c_str());
        return false;
    }
    CVu view;
    doc.AddView(&view);
    const QFontMetrics fm(view.m_font.GetQFont());
    const int h = fm.ascent() + fm.descent() + std::max(0, fm.leading());
    view.resize(900, 200);
    view.show();
    QCoreApplication::processEvents();
    CRect rc;
    view.GetClientRect(&rc);
    view.resize(view.width(), view.height() - rc.Height() + kRows * h + h / 2);
    QCoreApplication::processEvents();
    view.OnInitialUpdate();
    if (view.m_nPageLines != kRows) {
        std::fprintf(stderr, "bench_view: page of %d rows, not %d\n", view.m_nPageLines, kRows);
        return false;
    }
    const int n = doc.m_nLines;
    // Start in the middle of the file, so that both directions have room.
    const int middle = n / 2;

    view.GotoLine(middle);
    bool down = true;
    out->page = Measure(view, [&] {
        const int top = view.m_nTopLine;
        if (down) view.PageDown(0); else view.PageUp(0);
        if (view.m_nTopLine == top) {  // an end: turn round
            down = !down;
            if (down) view.PageDown(0); else view.PageUp(0);
        }
    });

    // Caret on the last whole row: every LineDown scrolls one row.
    view.GotoLine(1);
    view.SetCaret(0, view.m_nTopLine + kRows - 1, 0, 0);
    out->scroll = Measure(view, [&] {
        if (view.m_nCaretLine + 1 > n) {  // the end of a small file: start over
            view.GotoLine(1);
            view.SetCaret(0, view.m_nTopLine + kRows - 1, 0, 0);
        }
        view.LineDown(0, 0);
    });
    out->file = path;
    out->lines = n;
    doc.RemoveView(&view);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QTemporaryDir config;
    setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    SetMessageSink([](const std::string& text, int) {
        std::fprintf(stderr, "bench_view: %s\n", text.c_str());
        return IDOK;
    });
    WriteProfileString(Settings::FaceName, "DejaVu Sans Mono");

    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i)
        files.push_back(argv[i]);
    if (files.empty()) {
        const char* env = std::getenv("ZABO_BENCH_DATA");
        const std::string dir = env && *env ? env : "/work/main/bench-data";
        files = {dir + "/log-10m-crlf.txt", dir + "/log-1k-crlf.txt"};
    }

    std::vector<Result> results;
    for (const std::string& f : files) {
        Result r;
        if (!Run(f, &r))
            return 1;
        results.push_back(r);
        std::printf("%-40s %9d lines  PageDown/Up %8.1f us/call %5.1f rows  LineDown scroll %7.1f us/call %4.1f rows\n",
                    f.substr(f.find_last_of('/') + 1).c_str(), r.lines, r.page.usPerCall, r.page.rowsPerCall,
                    r.scroll.usPerCall, r.scroll.rowsPerCall);
    }
    bool ok = true;
    for (const Result& r : results) {
        ok = ok && r.page.usPerCall < 2000 && r.scroll.rowsPerCall == 2.0;
    }
    if (results.size() >= 2) {
        const Result &big = results.front(), &small = results.back();
        const double pageRatio = big.page.usPerCall / small.page.usPerCall;
        const double scrollRatio = big.scroll.usPerCall / small.scroll.usPerCall;
        std::printf("ratio %s / %s: page move %.2f, one-row scroll %.2f (target 0.80 .. 1.20)\n",
                    big.file.substr(big.file.find_last_of('/') + 1).c_str(),
                    small.file.substr(small.file.find_last_of('/') + 1).c_str(), pageRatio, scrollRatio);
        ok = ok && pageRatio < 1.2 && scrollRatio < 1.2;
    }
    std::printf("targets (page move < 2 ms, one-row scroll draws 2 rows, size-independent): %s\n",
                ok ? "met" : "NOT met");
    return 0;
}
