// The bookmarks, F4 and the overview strip on the real window's parts:
//  - F4 and Shift+F4 between matches 5 M lines apart in a list of 500 001
//    on a 10 M-line file, beside a page move of the same view in the same run;
//  - the strip beside the view's bar repainted with 10 M lines listed,
//    beside the same with the 500 001 listed (a 20th of them, in half the
//    file): the cost follows the strip's rows, not the lines;
//  - bookmarks on every line of a 1 M-line file through the document: set
//    all, the memory they hold, save, and the file opened again with them,
//    beside the same file opened without and `wc -l`.
//   bench_marks   (its files live in a temporary folder)
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "document/doc.h"
#include "tests/matchlist/pane_parts.h"
#include "view/match_model.h"
#include "view/match_pane.h"
#include "view/overview_strip.h"
#include "view/vu.h"
#include "bench_env.h"
#include "bench_tools.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLines = 10000000;
constexpr int kHalf = kLines / 2;
constexpr int kCalls = 200;
constexpr int64_t kMarks = 1000000;

double Ms(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

double Median(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Small blocks and the large ones the allocator maps on their own.
size_t HeapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// "hit" on every tenth of the first 5 M lines and on the last line; "x" elsewhere.
void WriteHits(const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    std::string chunk;
    for (int i = 0; i < kLines; ++i) {
        chunk += (i < kHalf && i % 10 == 0) || i == kLines - 1 ? "hit\r\n" : "x\r\n";
        if (chunk.size() > (1 << 20)) {
            out << chunk;
            chunk.clear();
        }
    }
    out << chunk;
}

void Settle(CMatchPane& pane)
{
    while (pane.IsListing())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
}

void List(CMatchPane& pane, const char* text, int mode)
{
    ModeBox(&pane)->setCurrentIndex(mode);
    TextField(&pane)->setText(QString::fromLatin1(text));
    pane.StartListing();
    Settle(pane);
}

// The median milliseconds of calls, each prepared untimed.
double Time(const std::function<void()>& prepare, const std::function<void()>& call)
{
    std::vector<double> ms;
    for (int i = 0; i < kCalls; ++i) {
        prepare();
        const auto start = Clock::now();
        call();
        ms.push_back(Ms(start));
        QCoreApplication::processEvents();
    }
    return Median(ms);
}

double OpenMs(const std::string& path)
{
    std::vector<double> ms;
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        CDoc doc;
        if (!doc.OnOpenDocument(path.c_str()) || !doc.WaitForIndex() || doc.CountLines() != kMarks) {
            std::fprintf(stderr, "bench_marks: cannot open %s\n", path.c_str());
            std::exit(1);
        }
        ms.push_back(Ms(start));
    }
    return *std::min_element(ms.begin(), ms.end());
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    setenv("XDG_STATE_HOME", (dir.path() + "/state").toLocal8Bit().constData(), 1);
    OffscreenBench bench(argc, argv, "bench_marks");
    bool met = true;

    {
        const std::string path = dir.path().toStdString() + "/hits.txt";
        WriteHits(path);
        CDoc doc;
        CVu view;
        if (!doc.OnOpenDocument(path.c_str()) || !doc.WaitForIndex()) {
            std::fprintf(stderr, "bench_marks: cannot index %s\n", path.c_str());
            return 1;
        }
        doc.AddView(&view);
        ShowWithRows(view, 50);
        CMatchPane pane(&view, nullptr);

        List(pane, ".", 2);  // PCRE2: every line
        const int everyLine = pane.Model()->rowCount();
        COverviewStrip* strip = view.Overview();
        const double repaintAll = Time([] {}, [strip] { strip->repaint(); });

        List(pane, "hit", 0);
        const int hits = pane.Model()->rowCount();
        const double repaintHits = Time([] {}, [strip] { strip->repaint(); });
        const int before = kHalf - 10;  // the last hit before the 5 M lines without one
        // From the end of that line's match, as after a step to it.
        const double next = Time(
            [&] {
                view.GotoLine(before - 10);
                view.SetCaret(3, before, 0, 0);
            },
            [&] { pane.StepToMatch(true); });
        const bool landed = view.m_nCaretLine == kLines - 1;
        const double prev = Time(
            [&] {
                view.GotoLine(kLines - 10);
                view.SetCaret(0, kLines - 1, 0, 0);
            },
            [&] { pane.StepToMatch(false); });
        const bool back = view.m_nCaretLine == before;
        const double page = Time([&] { view.GotoLine(kHalf); }, [&] { view.PageDown(0); });

        std::printf("%d lines, %d listed for F4, %d for the strip\n", doc.m_nLines, hits, everyLine);
        std::printf("%-34s %8.3f ms  %5.2f x a page move (%.3f ms) (target 5 ms)\n", "F4, 5 M lines on", next, next / page,
                    page);
        std::printf("%-34s %8.3f ms  %5.2f x a page move (target 5 ms)\n", "Shift+F4, 5 M lines back", prev, prev / page);
        std::printf("%-34s %8.3f ms  %5.2f x with %d listed, a 20th (target 5 ms, under 2 x)\n",
                    "strip repaint, 10 M listed", repaintAll, repaintAll / repaintHits, hits);
        met = met && landed && back && everyLine == kLines && next < 5 && prev < 5 && repaintAll < 5
              && repaintAll / repaintHits < 2;
        doc.RemoveView(&view);
    }

    {
        const std::string path = dir.path().toStdString() + "/log.txt";
        const std::string plain = dir.path().toStdString() + "/plain.txt";
        {
            std::ofstream out(path, std::ios::binary);
            for (int64_t i = 0; i < kMarks; ++i)
                out << "2026-12-05 00:00:00.000 INFO line " << i << "\r\n";
        }
        RunTool({"cp", path, plain});
        const double wc = BestSeconds(5, [&] { RunTool({"wc", "-l", path}); }) * 1e3;
        double set = 0, save = 0, held = 0;
        {
            CDoc doc;
            if (!doc.OnOpenDocument(path.c_str()) || !doc.WaitForIndex())
                return 1;
            const size_t heap = HeapInUse();
            const auto start = Clock::now();
            for (int line = 0; line < kMarks; ++line)
                doc.ToggleBookmark(Line(line));
            set = Ms(start);
            held = static_cast<double>(HeapInUse() - heap) / static_cast<double>(doc.Bookmarks().Count());
            const auto saving = Clock::now();
            doc.SaveBookmarks();
            save = Ms(saving);
        }
        const double reopen = OpenMs(path), without = OpenMs(plain);
        {
            CDoc doc;
            doc.OnOpenDocument(path.c_str());
            met = met && doc.Bookmarks().Count() == kMarks;
        }
        std::printf("%lld lines, every line bookmarked through the document; wc -l %.1f ms\n",
                    static_cast<long long>(kMarks), wc);
        std::printf("%-34s %8.1f ms\n", "set all", set);
        std::printf("%-34s %8.2f B/bookmark (target 4)\n", "memory", held);
        std::printf("%-34s %8.1f ms\n", "save", save);
        std::printf("%-34s %8.1f ms  %5.2f x wc -l; the bookmarks' share %.1f ms (target 100 ms)\n",
                    "reopen with them", reopen, reopen / wc, reopen - without);
        met = met && held <= 4 && reopen <= 100;
    }
    std::printf("targets (F4 < 5 ms, strip repaint < 5 ms and independent of the lines listed, 4 B a bookmark, "
                "reopen <= 100 ms): %s\n",
                met ? "met" : "NOT met");
    return 0;
}
