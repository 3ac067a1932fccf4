// Page moves and one-row scrolls of the text view, per call and in rows
// drawn, on the ten-million-line log and on its first thousand lines; the
// figures must not depend on the file's size. Page moves on the large log
// once more with twenty colour rules, against the same moves without, and
// with five of those rules colouring whole records, against the twenty. Batches
// of the files take turns, so that the machine's load weighs on each alike.
//   bench_view [DATAFILE...]   default: log-10m-crlf.txt and log-1k-crlf.txt
//                              in $ZABO_BENCH_DATA (default bench-data/ at the top)
#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/doc.h"
#include "view/screen_host.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "view/rule_store.h"
#include "view/vu.h"
#include "bench_env.h"

namespace {

constexpr int kRows = 50;
constexpr int kCalls = 200;
constexpr int kBatches = 15;

using Clock = std::chrono::steady_clock;

// Each rule in colours of its own.
ColourRule Rule(const char* text, FilterMode mode, bool matchCase, bool wholeLine)
{
    static int n = 0;
    ++n;
    return ColourRule{QString::fromUtf8(text), mode, matchCase, QColor(n * 12, 0, 255 - n * 12),
                      QColor(255, 200 + n, 255 - n), wholeLine};
}

// Ten whole-line and ten match-only rules of the three kinds, on words the
// log holds in some lines, in most or in none; with records, five of the
// whole-line ones colour whole records.
ColourRules TwentyRules(bool records = false)
{
    using enum FilterMode;
    ColourRules rules = {
        Rule("FIRSTLINE-MARKER", Plain, true, true),   Rule("error", Plain, false, true),
        Rule("\\bWARN\\b", Pcre2, true, true),         Rule("timeout.*retry", Pattern, true, true),
        Rule("LASTLINE-MARKER", Plain, true, true),    Rule("worker-6[0-3]\\]", Pcre2, true, true),
        Rule("id=99[0-9]*", Pattern, true, true),      Rule("handler", Plain, true, true),
        Rule("took [0-9]{4}ms", Pcre2, false, true),   Rule("FATAL", Plain, true, true),
        Rule("timeout", Plain, true, false),           Rule("cache", Plain, false, false),
        Rule("id=\\d+", Pcre2, true, false),            Rule("worker-[0-9]+", Pattern, true, false),
        Rule("login", Plain, true, false),             Rule("\\d+ms", Pcre2, true, false),
        Rule("se.sion", Pattern, true, false),         Rule("DEBUG", Plain, true, false),
        Rule("conn\\w+", Pcre2, false, false),          Rule("miss", Plain, true, false),
    };
    for (size_t i = 1; records && i < 10; i += 2)
        rules[i].wholeRecord = true;
    return rules;
}

// One measured operation: batches of calls, each batch prepared untimed.
struct Series {
    std::function<void()> prepare, call;
    std::vector<double> us;  // per call, one entry per batch
    long rows = 0, calls = 0;

    void Batch(CVu& view)
    {
        prepare();
        QCoreApplication::processEvents();
        const long before = view.m_nRowsDrawn;
        const auto t0 = Clock::now();
        for (int i = 0; i < kCalls; ++i)
            call();
        const auto t1 = Clock::now();
        rows += view.m_nRowsDrawn - before;
        calls += kCalls;
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() / kCalls);
        QCoreApplication::processEvents();  // the frame shows what the batch painted
    }
    double Median() const
    {
        std::vector<double> v = us;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    double RowsPerCall() const { return static_cast<double>(rows) / calls; }
};

// A file open in a view of kRows whole rows, with its two series.
struct Bench {
    std::string name;
    CDoc doc{ScreenHost()};
    CVu view;
    Series page, scroll, pageRules, pageRecordRules;
    bool pageDown = true;

    bool Open(const std::string& path)
    {
        name = path.substr(path.find_last_of('/') + 1);
        if (!(doc.OnOpenDocument(path.c_str()) && doc.WaitForIndex()))
            return false;
        if (doc.m_nLines - kRows - 1 < kCalls) {
            std::fprintf(stderr, "bench_view: %s has fewer than %d lines to scroll through\n", path.c_str(), kCalls);
            return false;
        }
        doc.AddView(&view);
        ShowWithRows(view, kRows);
        if (view.m_nPageLines != kRows) {
            std::fprintf(stderr, "bench_view: page of %d rows, not %d\n", view.m_nPageLines, kRows);
            return false;
        }
        // Page moves from the middle, turning round at an end; the rules are
        // compiled while the page is prepared.
        const int middle = doc.m_nLines / 2;
        page.prepare = [this, middle] {
            CRuleStore::Instance().Save({});
            view.GotoLine(middle);
        };
        page.call = [this] {
            const int top = view.m_nTopLine;
            Move();
            if (view.m_nTopLine == top) {
                pageDown = !pageDown;
                Move();
            }
        };
        pageRules.prepare = [this, middle] {
            CRuleStore::Instance().Save(TwentyRules());
            view.GotoLine(middle);
        };
        pageRules.call = page.call;
        pageRecordRules.prepare = [this, middle] {
            CRuleStore::Instance().Save(TwentyRules(true));
            view.GotoLine(middle);
        };
        pageRecordRules.call = page.call;
        // Caret on the last whole row: every LineDown scrolls one row.
        scroll.prepare = [this] {
            CRuleStore::Instance().Save({});
            view.GotoLine(1);
            view.SetCaret(0, view.m_nTopLine + kRows - 1, 0, 0);
        };
        scroll.call = [this] { view.LineDown(0, 0); };
        return true;
    }
    void Move()
    {
        if (pageDown)
            view.PageDown(0);
        else
            view.PageUp(0);
    }
    ~Bench() { doc.RemoveView(&view); }
};

}  // namespace

int main(int argc, char** argv)
{
    OffscreenBench bench(argc, argv, "bench_view");

    std::vector<std::string> files(argv + 1, argv + argc);
    if (files.empty()) {
        const std::string dir = BenchDataDir();
        files = {dir + "/log-10m-crlf.txt", dir + "/log-1k-crlf.txt"};
    }
    std::vector<std::unique_ptr<Bench>> benches;
    for (const std::string& f : files) {
        benches.push_back(std::make_unique<Bench>());
        if (!benches.back()->Open(f)) {
            std::fprintf(stderr, "bench_view: %s: not opened\n", f.c_str());
            return 1;
        }
    }
    for (int b = 0; b < kBatches; ++b) {
        for (auto& bench : benches) {
            bench->page.Batch(bench->view);
            bench->scroll.Batch(bench->view);
        }
        benches.front()->pageRules.Batch(benches.front()->view);
        benches.front()->pageRecordRules.Batch(benches.front()->view);
    }

    bool ok = true;
    for (auto& bench : benches) {
        std::printf("%-20s %9d lines  PageDown/Up %7.1f us/call %5.2f rows  LineDown scroll %6.1f us/call %5.2f rows\n",
                    bench->name.c_str(), bench->doc.m_nLines, bench->page.Median(), bench->page.RowsPerCall(),
                    bench->scroll.Median(), bench->scroll.RowsPerCall());
        ok = ok && bench->page.Median() < 2000 && bench->scroll.RowsPerCall() == 2.0;
    }
    if (benches.size() >= 2) {
        const Bench &big = *benches.front(), &small = *benches.back();
        const double pageRatio = big.page.Median() / small.page.Median();
        const double scrollRatio = big.scroll.Median() / small.scroll.Median();
        std::printf("ratio %s / %s: page move %.2f, one-row scroll %.2f (target 0.80 .. 1.20)\n", big.name.c_str(),
                    small.name.c_str(), pageRatio, scrollRatio);
        auto near = [](double r) { return r > 0.8 && r < 1.2; };
        ok = ok && near(pageRatio) && near(scrollRatio);
    }
    const Bench& first = *benches.front();
    const double rulesRatio = first.pageRules.Median() / first.page.Median();
    std::printf("%-20s with 20 colour rules: PageDown/Up %7.1f us/call, %.2f x without (target <= 1.30, < 3 ms)\n",
                first.name.c_str(), first.pageRules.Median(), rulesRatio);
    ok = ok && rulesRatio <= 1.3 && first.pageRules.Median() < 3000;
    const double recordsRatio = first.pageRecordRules.Median() / first.pageRules.Median();
    std::printf("%-20s 5 of them of whole records: PageDown/Up %7.1f us/call, %.2f x the 20 (target <= 1.20)\n",
                first.name.c_str(), first.pageRecordRules.Median(), recordsRatio);
    ok = ok && recordsRatio <= 1.2;
    std::printf("targets (page move < 2 ms, one-row scroll draws 2 rows, size-independent, rules <= 1.3 x, records' rules <= 1.2 x): %s\n",
                ok ? "met" : "NOT met");
    return 0;
}
