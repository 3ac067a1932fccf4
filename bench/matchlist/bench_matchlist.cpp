// Listing every matching line on the worker's threads until the count is
// final. First against rg -c in one run, taking turns, on the 10 000 000-line
// log: a rare needle and a text half the lines hold (INFO) in each mode, and
// error|warn without case; with every core, then pinned to one core (rg with
// it: it takes the cores it may run on), with the share of its time the
// user-interface thread was busy putting the rows into a list view. Then
// against grep -c: the log is ASCII, which reads the same as Shift_JIS and
// as UTF-8: a text that 5 % of its lines hold, in each mode and each
// encoding, and one that every line holds for the list's memory a line. Then
// a Japanese log of 2 000 000 lines made here,
// stored as Shift_JIS and as UTF-8: the same expressions in both, each
// against grep on the UTF-8 twin, which is what the Shift_JIS listing reads
// as. Hot cache: every file is read before timing.
//   bench_matchlist [DATADIR [ROW]]   (default $ZABO_BENCH_DATA, else bench-data/ at the top;
//                                      with ROW, only the rows against rg whose name holds it)
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "document/doc.h"
#include "document/line_index.h"
#include "view/screen_host.h"
#include "search/list_worker.h"
#include "text/codepage.h"
#include "view/match_list_view.h"
#include "view/match_model.h"
#include "tests/matchlist/list_all.h"
#include "bench_env.h"
#include "bench_tools.h"

namespace {

constexpr int kRuns = 3;
constexpr int kRgRuns = 5;

// What this process holds in memory now.
long ResidentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// rg -c with args over path, on the cores it may run on.
long RgCount(std::vector<std::string> args, const std::string& path)
{
    args.insert(args.begin(), "rg");
    args.push_back(path);
    std::string out;
    RunTool(args, &out);
    return out.empty() ? -1 : std::strtol(out.c_str(), nullptr, 10);
}
constexpr int kJapaneseLines = 2'000'000;

// The lines found, in the list's store; with records, the records' rows, and
// the records in *grouped.
std::vector<uint32_t> List(CListWorker& worker, CDoc& doc, FilterQuery query, std::vector<uint32_t>* grouped = nullptr)
{
    ListRequest r = WholeListing(worker, doc, std::move(query));
    if (grouped) {
        r.records = doc.RowFormats();
        grouped->clear();
    }
    return ListRows(worker, std::move(r), nullptr, grouped);
}

// The list's model over doc, shown by the list's view, as the match pane has
// them; its first paint done.
struct ShownList {
    explicit ShownList(CDoc& doc)
    {
        model.Reset(&doc);
        view.setModel(&model);
        view.resize(800, 400);
        view.show();
        QCoreApplication::processEvents();
    }
    CMatchModel model;
    CMatchListView view{nullptr};
};

// Lists query into model, each report as the match pane puts it there, and
// keeps nothing else of the lines; the count of lines listed.
int ListInto(CListWorker& worker, CDoc& doc, FilterQuery query, CMatchModel& model)
{
    ListRequest r = WholeListing(worker, doc, std::move(query));
    QEventLoop loop;
    const int generation = r.generation;
    auto a = QObject::connect(&worker, &CListWorker::Found, &loop,
                              [&](int g, const QVector<uint32_t>& found, int, const QVector<uint32_t>&) {
                                  if (g == generation)
                                      model.Append(std::vector<uint32_t>(found.begin(), found.end()));
                              });
    auto b = QObject::connect(&worker, &CListWorker::Finished, &loop, [&](int g, int, int) {
        if (g == generation)
            loop.quit();
    });
    worker.Start(std::move(r));
    loop.exec();
    QObject::disconnect(a);
    QObject::disconnect(b);
    return model.rowCount();
}

struct Figure {
    const char* what;
    FilterMode mode;
    const char* text;  // UTF-8
    std::vector<std::string> grep;
};

// A log in Japanese, in UTF-8: levels, threads, ids, words of a handful of
// scripts (kanji, katakana, half-width katakana) and times, 5 % of its
// lines with a handler's name, and CR LF line ends.
std::string JapaneseLog(int lines)
{
    static const char* kLevels[] = {"情報", "情報", "警告", "エラー"};
    static const char* kWords[] = {"要求", "受付", "接続", "切断", "タイムアウト", "再試行", "ｷｬｯｼｭ",
                                   "データ", "保存", "表示", "利用者", "ログイン", "セッション"};
    std::string out;
    unsigned state = 20261205;
    auto next = [&] { return (state = state * 1103515245u + 12345u) >> 8; };
    for (int i = 0; i < lines; ++i) {
        out += "2026-12-05 " + std::to_string(10 + i % 14) + ":00:00 " + kLevels[next() % 4] + " [ワーカー-"
               + std::to_string(next() % 64) + "] id=" + std::to_string(next() % 10'000'000);
        for (unsigned w = 2 + next() % 5; w > 0; --w)
            out += std::string(" ") + kWords[next() % 13];
        out += " 所要 " + std::to_string(next() % 5000) + "ms" + (next() % 20 == 0 ? " 処理部" : "") + "\r\n";
    }
    return out;
}

bool Open(CDoc& doc, const std::string& path)
{
    return access(path.c_str(), R_OK) == 0 && doc.OnOpenDocument(path.c_str()) && doc.WaitForIndex();
}

// Times each figure over doc, as read in encoding, beside grep over grepPath
// in locale; false when a count differs from grep's.
bool Run(CListWorker& worker, CDoc& doc, Encoding encoding, const std::string& grepPath, const char* locale,
         const std::vector<Figure>& figures)
{
    bool same = true;
    setenv("LC_ALL", locale, 1);
    for (const Figure& f : figures) {
        // A PCRE2 expression comes in UTF-8; the rest in the document's encoding.
        const std::string text =
            f.mode == FilterMode::Pcre2 ? f.text : EncodeText(encoding, QString::fromUtf8(f.text));
        size_t lines = 0;
        const double zabo = BestSeconds(kRuns, [&] { lines = List(worker, doc, {f.mode, text, true, encoding}).size(); });
        long count = 0;
        const double grep = BestSeconds(kRuns, [&] { count = GrepCount(f.grep, grepPath); });
        if (count != static_cast<long>(lines)) {
            std::fprintf(stderr, "bench_matchlist: %s listed %zu lines, grep counts %ld\n", f.what, lines, count);
            same = false;
        }
        std::printf("%-44s %9zu %8.3fs %8.3fs %7.2f %7.1f\n", f.what, lines, zabo, grep, zabo / grep, 1.5);
    }
    return same;
}

// The list by records beside the list by lines, alternating, best of five
// each: every line of the benchmark log has its stamp, so each record is one
// line and the records listed are the lines listed.
bool RecordsBesideLines(CListWorker& worker, CDoc& doc)
{
    constexpr int kRecordRuns = 5;
    std::printf("records beside lines%29s %9s %9s %9s %7s %7s\n", "", "records", "by lines", "by records", "ratio",
                "target");
    bool same = true;
    for (const char* text : {"id=777777 ", "ERROR"}) {
        const FilterQuery query{FilterMode::Plain, text, true, Encoding::Cp932};
        std::vector<uint32_t> lines, rows, records;
        double byLines = 1e9, byRecords = 1e9;
        for (int run = 0; run < kRecordRuns; ++run) {
            byLines = std::min(byLines, BestSeconds(1, [&] { lines = List(worker, doc, query); }));
            byRecords = std::min(byRecords, BestSeconds(1, [&] { rows = List(worker, doc, query, &records); }));
        }
        if (rows != lines || records.size() != 2 * lines.size()) {
            std::fprintf(stderr, "bench_matchlist: \"%s\" listed %zu lines but %zu records of %zu rows\n", text,
                         lines.size(), records.size() / 2, rows.size());
            same = false;
        }
        std::printf("plain \"%s\"%*s %9zu %8.3fs %9.3fs %7.2f %7.1f\n", text, static_cast<int>(40 - std::strlen(text)),
                    "", records.size() / 2, byLines, byRecords, byRecords / byLines, 1.2);
    }
    return same;
}

void Header(const char* title)
{
    std::printf("%s\n%-44s %9s %9s %9s %7s %7s\n", title, "", "lines", "zabo", "grep", "ratio", "target");
}

}  // namespace

int main(int argc, char** argv)
{
    OffscreenBench bench(argc, argv, "bench_matchlist");
    const std::string dir = argc > 1 ? argv[1] : BenchDataDir();
    const std::string path = dir + "/log-10m-crlf.txt";
    CDoc doc(ScreenHost());
    if (!Open(doc, path)) {
        std::fprintf(stderr, "bench_matchlist: cannot index %s (run bench/make-data)\n", path.c_str());
        return 1;
    }
    setenv("LC_ALL", "C", 1);
    GrepCount({"-F", "-c", "LASTLINE-MARKER"}, path);  // warm the page cache
    int status = 0;
    const char* only = argc > 2 ? argv[2] : nullptr;
    {
        const std::vector<Figure> rows = {
            {"テキスト \"id=4242\"", FilterMode::Plain, "id=4242", {"-F", "-c", "id=4242"}},
            {"正規表現 \"id=4242\"", FilterMode::Pattern, "id=4242", {"-c", "id=4242"}},
            {"PCRE2 \"id=4242\"", FilterMode::Pcre2, "id=4242", {"-c", "id=4242"}},
            {"PCRE2 \"error|warn\" case off", FilterMode::Pcre2, "error|warn", {"-c", "-i", "error|warn"}},
            {"テキスト \"INFO\"", FilterMode::Plain, "INFO", {"-F", "-c", "INFO"}},
            {"正規表現 \"INFO\"", FilterMode::Pattern, "INFO", {"-c", "INFO"}},
            {"PCRE2 \"INFO\"", FilterMode::Pcre2, "INFO", {"-c", "INFO"}},
        };
        const cpu_set_t all = [] {
            cpu_set_t set;
            sched_getaffinity(0, sizeof set, &set);
            return set;
        }();
        for (bool oneCore : {false, true}) {
            if (oneCore) {
                // This thread, the worker's made after and rg started after run on one core.
                cpu_set_t one;
                CPU_ZERO(&one);
                for (int c = 0; c < CPU_SETSIZE; ++c)
                    if (CPU_ISSET(c, &all)) {
                        CPU_SET(c, &one);
                        break;
                    }
                sched_setaffinity(0, sizeof one, &one);
            }
            CListWorker worker;
            cpu_set_t now;
            sched_getaffinity(0, sizeof now, &now);
            std::printf("%zu lines of %s, %d cores, against rg -c (best of %d, taking turns)\n%-34s %9s %8s %8s %7s %7s %8s\n",
                        static_cast<size_t>(doc.m_nLines), path.c_str(), CPU_COUNT(&now), kRgRuns, "", "lines", "zabo",
                        "rg", "ratio", "target", "ui busy");
            for (const Figure& f : rows) {
                if (only && !std::strstr(f.what, only))
                    continue;
                const bool matchCase = std::string(f.what).find("case off") == std::string::npos;
                double zabo = 1e9, rg = 1e9, busy = 0;
                size_t listed = 0;
                long count = 0;
                for (int run = 0; run < kRgRuns; ++run) {
                    ShownList shown(doc);
                    const double cpu0 = ThreadSeconds();
                    const auto t0 = std::chrono::steady_clock::now();
                    listed = static_cast<size_t>(
                        ListInto(worker, doc, {f.mode, f.text, matchCase, Encoding::Cp932}, shown.model));
                    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                    if (wall < zabo) {
                        zabo = wall;
                        busy = (ThreadSeconds() - cpu0) / wall;
                    }
                    const auto r0 = std::chrono::steady_clock::now();
                    count = RgCount(f.grep, path);
                    rg = std::min(rg, std::chrono::duration<double>(std::chrono::steady_clock::now() - r0).count());
                }
                if (count != static_cast<long>(listed)) {
                    std::fprintf(stderr, "bench_matchlist: %s listed %zu lines, rg counts %ld\n", f.what, listed, count);
                    status = 1;
                }
                std::printf("%-34s %9zu %7.3fs %7.3fs %7.2f %7.1f %7.0f%%\n", f.what, listed, zabo, rg, zabo / rg,
                            oneCore ? 1.2 : 0.6, busy * 100);
            }
        }
        sched_setaffinity(0, sizeof all, &all);
    }
    if (only)
        return status;
    CListWorker worker;
    const std::vector<Figure> ascii = {
        {"plain \"ms handler\" (grep -F)", FilterMode::Plain, "ms handler", {"-F", "-c", "ms handler"}},
        {"pattern \"[0-9]ms handler\" (grep -E)", FilterMode::Pattern, "[0-9]ms handler",
         {"-E", "-c", "[0-9]ms handler"}},
        {"PCRE2 \"[0-9]ms handler\" (grep -E)", FilterMode::Pcre2, "[0-9]ms handler", {"-E", "-c", "[0-9]ms handler"}},
        {"PCRE2 \"\\dms handler\" (grep -P)", FilterMode::Pcre2, "\\dms handler", {"-P", "-c", "\\dms handler"}},
    };
    for (const auto& [encoding, name] : {std::pair{Encoding::Cp932, "as Shift_JIS"}, std::pair{Encoding::Utf8, "as UTF-8"}}) {
        Header((std::to_string(doc.m_nLines) + " lines of " + path + ", " + name).c_str());
        status |= !Run(worker, doc, encoding, path, "C", ascii);
    }
    status |= !RecordsBesideLines(worker, doc);
    // Every line matches: what the list, its model and its view hold resident, a line.
    {
        ShownList shown(doc);
        const long before = ResidentBytes();
        const int listed = ListInto(worker, doc, {FilterMode::Plain, "ms", true, Encoding::Cp932}, shown.model);
        QCoreApplication::processEvents();
        const long held = ResidentBytes() - before;
        std::printf("every line listed: %d lines, %.2f bytes a line resident in the list (target 4)\n", listed,
                    listed ? static_cast<double>(held) / listed : 0.0);
    }

    // The Japanese twins, made for this run.
    QTemporaryDir temp;
    const std::string utf8 = JapaneseLog(kJapaneseLines);
    const std::string utf8Path = temp.path().toStdString() + "/ja-utf8.txt";
    const std::string sjisPath = temp.path().toStdString() + "/ja-sjis.txt";
    std::ofstream(utf8Path, std::ios::binary) << utf8;
    std::ofstream(sjisPath, std::ios::binary) << EncodeText(Encoding::Cp932, QString::fromStdString(utf8));
    CDoc sjis(ScreenHost()), inUtf8(ScreenHost());
    if (!Open(sjis, sjisPath) || !Open(inUtf8, utf8Path)) {
        std::fprintf(stderr, "bench_matchlist: cannot index the Japanese logs in %s\n", temp.path().toUtf8().constData());
        return 1;
    }
    for (const std::string& p : {sjisPath, utf8Path})
        GrepCount({"-F", "-c", "LASTLINE-MARKER"}, p);
    const std::vector<Figure> japanese = {
        {"PCRE2 \"[0-9]ms 処理部\" (grep -P)", FilterMode::Pcre2, "[0-9]ms 処理部", {"-P", "-c", "[0-9]ms 処理部"}},
        // grep's JIT lets no \S outside a class take a character above ASCII: it is asked in the class form.
        {"PCRE2 \"タイム\\S+ \\S*表示\" (grep -P)", FilterMode::Pcre2, "タイム\\S+ \\S*表示",
         {"-P", "-c", "タイム[\\S]+ [\\S]*表示"}},
        {"PCRE2 \"[ア-ン]{5}\" (grep -P)", FilterMode::Pcre2, "[ア-ン]{5}", {"-P", "-c", "[ア-ン]{5}"}},
        {"PCRE2 \"^\\S+ 1\\d:.{6}警告\" (grep -P)", FilterMode::Pcre2, "^\\S+ 1\\d:.{6}警告",
         {"-P", "-c", "^\\S+ 1\\d:.{6}警告"}},
    };
    Header((std::to_string(kJapaneseLines) + " lines of a Japanese log, as Shift_JIS (grep on its UTF-8 twin)").c_str());
    status |= !Run(worker, sjis, Encoding::Cp932, utf8Path, "C.UTF-8", japanese);
    Header((std::to_string(kJapaneseLines) + " lines of the same log, as UTF-8").c_str());
    status |= !Run(worker, inUtf8, Encoding::Utf8, utf8Path, "C.UTF-8", japanese);
    return status;
}
