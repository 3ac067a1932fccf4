// The listing on its thread over real files indexed by a real document: the
// lines it finds against grep for a table of expressions in each mode, the
// same lines in a Shift_JIS file as in its UTF-8 twin, lines longer than a
// row, the end of a file without a line end, and how a listing stops:
// cancelled, at a file cut before or while it is read, at the engine's limit.
// Built once more with ThreadSanitizer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/doc.h"
#include "tests/document/doc_files.h"
#include "tests/matchlist/list_all.h"
#include "search/line_filter.h"
#include "document/file_reader.h"
#include "document/line_index.h"
#include "search/list_scan.h"
#include "search/list_worker.h"
#include "search/record_rows.h"
#include "search/record_stage.h"
#include "text/codepage.h"

namespace {

// The scan's blocks: a block ends at the row that holds its 1 MiB.
constexpr size_t kBlockTestBytes = 1 << 20;

std::string Cp932(const char* utf8) { return EncodeText(Encoding::Cp932, QString::fromUtf8(utf8)); }

std::string Quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The 0-based numbers of the lines grep finds.
std::vector<uint32_t> Grep(const std::string& locale, const std::string& flags, const std::string& expr,
                           const std::string& path)
{
    // The flags stay unquoted so that "-F -i" splits into two. With -n grep puts "12:" before a
    // line, and cut keeps the 12.
    const std::string command =
        "LC_ALL=" + locale + " grep -n " + flags + " -e " + Quoted(expr) + " " + Quoted(path) + " | cut -d: -f1";
    FILE* p = popen(command.c_str(), "r");
    std::vector<uint32_t> lines;
    unsigned n = 0;
    // grep counts from 1, the listing from 0. If the command cannot run or finds nothing, the
    // result is empty.
    while (p && std::fscanf(p, "%u", &n) == 1)
        lines.push_back(n - 1);
    if (p)
        pclose(p);
    return lines;
}

struct Listing {
    std::vector<uint32_t> lines;  // as the document numbers them
    ScanEnd end = ScanEnd::Failed;
    std::vector<uint32_t> records;  // of a listing by records, as rows
};

class ListWorkerTest : public DocFiles {
protected:
    static void SetUpTestSuite()
    {
        // QCoreApplication keeps references to argc and argv, so they must live as long as it
        // does; hence static.
        static int argc = 1;
        static char name[] = "test_list_worker";
        static char* argv[] = {name, nullptr};
        // A process may have only one application object. It is left alive for later suites and
        // gives the event loops below what they need.
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }

    // The file indexed by a document of its own, for a request of the whole.
    CDoc& Index(const std::string& path)
    {
        m_docs.push_back(std::make_unique<CDoc>());
        EXPECT_TRUE(OpenWhole(*m_docs.back(), path));
        return *m_docs.back();
    }

    ListRequest Request(const std::string& path, FilterQuery query)
    {
        return WholeListing(m_worker, Index(path), std::move(query));
    }

    // Runs the request on the worker's thread until its end arrives.
    Listing Run(ListRequest request)
    {
        const CDoc& doc = *m_docs.back();
        Listing out;
        for (const uint32_t row : ListRows(m_worker, std::move(request), &out.end, &out.records))
            out.lines.push_back(doc.LineOfRow(Row(static_cast<int>(row))).Get());
        return out;
    }
    Listing Run(const std::string& path, FilterQuery query) { return Run(Request(path, std::move(query))); }

    struct GrepCase {
        FilterMode mode;
        const char* text;
        bool matchCase;
        const char* grepFlags;
    };
    // Lists each case over path, read in encoding, and expects the lines
    // grep finds in locale, some at least.
    void ExpectLinesGrepFinds(const std::string& path, const std::vector<GrepCase>& cases, Encoding encoding,
                              const std::string& locale)
    {
        for (const GrepCase& c : cases) {
            SCOPED_TRACE(c.text);
            const Listing got = Run(path, {c.mode, c.text, c.matchCase, encoding});
            EXPECT_EQ(got.end, ScanEnd::Done);
            const std::vector<uint32_t> want = Grep(locale, c.grepFlags, c.text, path);
            EXPECT_FALSE(want.empty());
            EXPECT_EQ(got.lines, want);
        }
    }

    std::vector<std::unique_ptr<CDoc>> m_docs;
    CListWorker m_worker;
};

#ifdef __SANITIZE_THREAD__
constexpr bool kUnderThreadSanitizer = true;
#else
constexpr bool kUnderThreadSanitizer = false;
#endif

// Lines of LogText that are more than the scan's threads take at once
// before the first is reported: eight threads, two stretches of 4 MiB each.
constexpr int kMoreThanTakenAtOnce = 2'000'000;

// The next of a sequence of numbers that looks random and is the same in
// every run: state moves on and is returned.
unsigned NextNumber(unsigned& state)
{
    state = state * 1103515245u + 12345u;
    return state;
}

// count lines, each written by line from a number of its own, the same in every run.
std::string MakeLines(int count, unsigned start, const std::function<void(std::ostream&, unsigned)>& line)
{
    std::ostringstream out;
    for (int i = 0; i < count; ++i)
        line(out, NextNumber(start) >> 8);
    return out.str();
}

// A log of many kinds of line: levels in both cases, numbers, users, blank
// lines, and CP932 text.
std::string LogText(int lines)
{
    static const char* kLevels[] = {"INFO", "WARN", "ERROR", "error", "Error", "DEBUG"};
    static const char* kUsers[] = {"alice", "bob", "eve", "[x]", "mallory"};
    const std::string jp = Cp932("エラー発生");
    return MakeLines(lines, 12345, [&](std::ostream& out, unsigned r) {
        if (r % 17 == 0)
            out << (r % 2 ? "" : "   ") << "\n";
        else
            out << "2026-01-01 12:" << (r % 60) << " " << kLevels[r % 6] << " id=" << (r % 1000) << " user="
                << kUsers[(r >> 4) % 5] << (r % 7 == 0 ? " " + jp : "") << " msg\n";
    });
}

TEST_F(ListWorkerTest, ListsTheLinesGrepFindsInEveryMode)
{
    const std::string path = Write("log.txt", LogText(30000));
    ExpectLinesGrepFinds(path, {
        {FilterMode::Plain, "ERROR", true, "-F"},
        {FilterMode::Plain, "error", false, "-F -i"},
        {FilterMode::Plain, "user=[x]", true, "-F"},
        {FilterMode::Plain, "\x83\x47\x83\x89\x81\x5b", true, "-F"},
        {FilterMode::Pattern, "ERR.R id=1[0-9]+ ", true, "-E"},
        {FilterMode::Pattern, "^2026-01-01 12:5", true, "-E"},
        {FilterMode::Pattern, "bob msg$", true, "-E"},
        {FilterMode::Pattern, "warn id=9", false, "-E -i"},
        {FilterMode::Pattern, "user=[a-c][^ ]*e", true, "-E"},
        {FilterMode::Pcre2, "(WARN|DEBUG) id=\\d{2}\\b", true, "-P"},
        {FilterMode::Pcre2, "user=(?:bob|eve) msg", true, "-P"},
        {FilterMode::Pcre2, "^\\s*$", true, "-P"},
        {FilterMode::Pcre2, "error id=7\\d?\\d?\\s", false, "-P -i"},
        {FilterMode::Pcre2, "id=(\\d)\\1\\b", true, "-P"},
        {FilterMode::Pcre2, "id=\\d+(?= user=eve)", true, "-P"},  // looks ahead: line by line
    }, Encoding::Cp932, "C");
}

TEST_F(ListWorkerTest, FullExpressionsReadUtf8Characters)
{
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += std::string(i % 3 ? "Ärger im café " : "ärger am cafe ") + std::to_string(i) + (i % 5 ? " ñ\n" : "\n");
    const std::string path = Write("utf8.txt", text);
    ExpectLinesGrepFinds(path, {
        {FilterMode::Pcre2, "caf.\\s\\d*5$", true, "-P"},
        {FilterMode::Pcre2, "ärger [ai]m", false, "-P -i"},
        {FilterMode::Plain, "ÄRGER IM", false, "-F -i"},
        {FilterMode::Plain, "é 1", true, "-F"},
    }, Encoding::Utf8, "C.UTF-8");
}

// Japanese log lines, several blocks of them: katakana, kanji whose second
// byte in Shift_JIS is '\', '[', ']' or '|', half-width katakana, and ASCII
// words and numbers between them.
std::string JapaneseLog(int lines)
{
    static const char* kLevels[] = {"INFO", "WARN", "ERROR", "error"};
    static const char* kWords[] = {"タイムアウト", "データ転送", "表示", "ソ能", "ゼゾ", "ポ|ボ", "十予",
                                   "ﾃｽﾄｶﾞ", "ヂ", "アプリ[1]", "ー", "要求", "ｱｲｳ"};
    static const char* kTails[] = {"", " 完了", " OK", " ok 表示"};
    return MakeLines(lines, 4242, [&](std::ostream& out, unsigned r) {
        if (r % 23 == 0)
            out << (r % 2 ? "" : kWords[r % 13]) << "\n";
        else
            out << kLevels[r % 4] << " " << kWords[(r >> 3) % 13] << kWords[(r >> 7) % 13] << " ID=" << (r % 5000)
                << kTails[(r >> 11) % 4] << "\n";
    });
}

// Every expression lists the same lines in a Shift_JIS file as in the same
// text stored as UTF-8: characters are matched whole, never a byte of one.
TEST_F(ListWorkerTest, ShiftJisAndUtf8ListTheSameLines)
{
    const std::string utf8 = JapaneseLog(40000);
    const std::string sjisPath = Write("sjis.txt", Cp932(utf8.c_str()));
    const std::string utf8Path = Write("utf8.txt", utf8);
    const struct {
        FilterMode mode;
        const char* text;
        bool matchCase;
        // grep -P's own JIT lets no \S, \D or \W outside a class take a
        // character above ASCII: it is asked in the class form.
        const char* grepText = nullptr;
    } cases[] = {
        {FilterMode::Pcre2, "タイム", true},
        {FilterMode::Pcre2, "表示", true},
        {FilterMode::Pcre2, "ソ能", true},
        {FilterMode::Pcre2, "データ", true},
        {FilterMode::Pcre2, "ゾ", true},
        {FilterMode::Pcre2, "ポ\\|", true},
        {FilterMode::Pcre2, "^\\w{4} .{4} ID=\\d+$", true},
        {FilterMode::Pcre2, "^\\S+ タ.ム", true},
        {FilterMode::Pcre2, "[ア-ン]{3}", true},
        {FilterMode::Pcre2, "[^ -~]{2}", true},
        {FilterMode::Pcre2, "^[^ア-ン]*$", true},
        {FilterMode::Pcre2, "[表能]", true},
        {FilterMode::Pcre2, "[ｱ-ﾝ]ﾞ", true},
        {FilterMode::Pcre2, "タイム|表示$", true},
        {FilterMode::Pcre2, "(?:ソ|ポ)\\S", true, "(?:ソ|ポ)[\\S]"},
        {FilterMode::Pcre2, "ソ\\W\\D", true, "ソ[\\W][\\D]"},
        {FilterMode::Pcre2, "ID=\\d{4}\\b", true},
        {FilterMode::Pcre2, "\\bOK\\b", true},
        {FilterMode::Pcre2, "^INFO", true},
        {FilterMode::Pcre2, "完了$", true},
        {FilterMode::Pcre2, "\\x{30bf}", true},
        {FilterMode::Pcre2, "(?<=ー)要", true},
        {FilterMode::Pcre2, "error ソ", false},
        {FilterMode::Pcre2, "ﾃｽﾄ", false},
        {FilterMode::Plain, "ア", false},  // not ヂ, whose second byte is a small 'a'
        {FilterMode::Plain, "ERROR タ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A PCRE2 expression comes in UTF-8 whatever the file's encoding.
        const std::string sjisText = c.mode == FilterMode::Pcre2 ? c.text : Cp932(c.text);
        const Listing sjis = Run(sjisPath, {c.mode, sjisText, c.matchCase, Encoding::Cp932});
        const Listing inUtf8 = Run(utf8Path, {c.mode, c.text, c.matchCase, Encoding::Utf8});
        const std::vector<uint32_t> want = Grep("C.UTF-8", c.mode == FilterMode::Plain ? "-F -i" : c.matchCase ? "-P" : "-P -i",
                                                c.grepText ? c.grepText : c.text, utf8Path);
        ASSERT_FALSE(want.empty());
        ASSERT_LT(want.size(), 40000u);
        EXPECT_EQ(inUtf8.lines, want);
        EXPECT_EQ(sjis.lines, want);
        EXPECT_EQ(sjis.end, ScanEnd::Done);
    }
}

// A character that the code page has under two codes is found under either:
// the bytes looked for first leave it out.
TEST_F(ListWorkerTest, ACharacterOfTwoCodesIsFoundUnderEither)
{
    // "≒" as the NEC code and as the JIS one; "∵" as both and as the IBM one.
    const std::string path = Write("twice.txt", "\x87\x90x\n\x81\xe0x\nx\n\x81\xe6y\n\x87\x9ay\n\xfa\x5by\n");
    EXPECT_EQ(Run(path, {FilterMode::Pcre2, "≒x", true, Encoding::Cp932}).lines, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(Run(path, {FilterMode::Pcre2, "^∵y$", true, Encoding::Cp932}).lines, (std::vector<uint32_t>{3, 4, 5}));
}

// A line longer than a row is held as several; it is listed once, and a
// match across a cut between two of its rows is found, also where the cut
// ends a block of the scan (1 MiB), and where a row begins a block.
TEST_F(ListWorkerTest, ALineOfManyRowsIsListedOnceWithMatchesAcrossItsCuts)
{
    auto place = [](std::string& line, size_t at, const char* text) { line.replace(at, std::strlen(text), text); };
    std::string lines[6] = {"short a line", std::string(20000, 'a'), " NEEDLE here", "", "NEEDLE at the start", "zzz"};
    place(lines[1], kMaxLineText - 3, "NEEDLE");
    size_t start = 0;  // of line 3
    for (int i = 0; i < 3; ++i)
        start += lines[i].size() + 1;
    // Line 3's rows: the first block ends at the row that holds its 1 MiB,
    // the second 128 rows on.
    const size_t firstCut = (kBlockTestBytes - start) / kMaxLineText * kMaxLineText;
    const size_t secondCut = firstCut + kBlockTestBytes / kMaxLineText * kMaxLineText;
    lines[3] = std::string(3 << 20, 'a');
    place(lines[3], firstCut, "NEEDLE");       // begins the second block's first row
    place(lines[3], secondCut - 3, "NEEDLE");  // across the second block's last cut
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    const std::string path = Write("long.txt", text);
    ExpectLinesGrepFinds(path, {
        {FilterMode::Plain, "NEEDLE", true, "-F"},
        {FilterMode::Plain, "a", true, "-F"},
        {FilterMode::Plain, "needle", false, "-F -i"},
        {FilterMode::Pattern, "aNEE.LE", true, "-E"},
        {FilterMode::Pattern, "N.E.LE", true, "-E"},  // the bytes looked for ("LE") lie past the cut
        {FilterMode::Pcre2, "aNEE.LEa", true, "-P"},
        {FilterMode::Pcre2, "\\bNEEDLE", true, "-P"},
        {FilterMode::Pcre2, "^NEEDLE", true, "-P"},
        {FilterMode::Pcre2, "(?<=a)NEEDLE", true, "-P"},
        {FilterMode::Pcre2, "a$", true, "-P"},
    }, Encoding::Cp932, "C");
}

// The document gives a last line without its line end an end entry past the
// end of the file: that is no sign of a file cut shorter.
TEST_F(ListWorkerTest, ALastLineWithoutItsLineEndIsListed)
{
    const struct {
        const char* name;
        std::string text;
        std::vector<uint32_t> want;
    } cases[] = {
        {"LF", "x\nhit\nx\nhit", {1, 3}},
        {"CR LF", "x\r\nhit\r\nhit", {1, 2}},
        {"CR", "x\rhit\rx\rhit", {1, 3}},
        {"long", "hit\n" + std::string(20000, 'x') + "hit", {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Listing got = Run(Write("end.txt", c.text), {FilterMode::Plain, "hit", true, Encoding::Cp932});
        EXPECT_EQ(got.end, ScanEnd::Done);
        EXPECT_EQ(got.lines, c.want);
    }
}

TEST_F(ListWorkerTest, ANewListingStopsTheOneRunningAndListsAfresh)
{
    const std::string path = Write("big.txt", LogText(kMoreThanTakenAtOnce));
    ListRequest first = Request(path, {FilterMode::Pcre2, "user=\\w+ msg", true, Encoding::Cp932});
    m_worker.Start(std::move(first));
    const Listing second = Run(path, {FilterMode::Plain, "WARN", true, Encoding::Cp932});
    EXPECT_EQ(second.end, ScanEnd::Done);
    EXPECT_EQ(second.lines, Grep("C", "-F", "WARN", path));

    ListRequest cancelled = Request(path, {FilterMode::Plain, "id=", true, Encoding::Cp932});
    const int generation = cancelled.generation;
    ScanEnd end = ScanEnd::Done;
    int reached = -1;
    QEventLoop loop;
    QObject::connect(&m_worker, &CListWorker::Finished, &loop, [&](int g, int e, int) {
        if (g == generation) {
            end = static_cast<ScanEnd>(e);
            loop.quit();
        }
    });
    QObject::connect(&m_worker, &CListWorker::Found, &loop, [&](int g, const QVector<uint32_t>&, int r) {
        if (g == generation && reached < 0) {
            reached = r;
            m_worker.Cancel();
        }
    });
    m_worker.Start(std::move(cancelled));
    loop.exec();
    EXPECT_EQ(end, ScanEnd::Stopped);
    EXPECT_GT(reached, 0);
}

// A listing by records over a log of many blocks, each record a stamped line
// and the trace lines under it, one of them longer than a block: the lines
// of every record that holds a match, once, and each record's first row and
// line found, as a listing by lines of the same text finds them. A listing
// replaced while its records are grouped stops and the new one lists afresh.
TEST_F(ListWorkerTest, ARecordListingListsEveryLineOfTheRecordsThatMatch)
{
    std::string log = "no stamp yet\n";
    std::vector<uint32_t> rows, records;
    uint32_t line = 1;
    unsigned state = 7;
    for (int record = 0; record < 40000; ++record) {
        const unsigned n = NextNumber(state);
        const bool error = (n >> 8) % 7 == 0;
        const int trace = record == 20000 ? 12000 : static_cast<int>((n >> 12) % 4);
        const bool tracedMatch = trace > 1 && (n >> 16) % 3 == 0;  // found in the trace alone
        const int minute = record % 60;
        log += "2026-12-01 10:" + std::to_string(minute / 10) + std::to_string(minute % 10) + ":00.000 "
               + (error ? "ERROR" : "INFO ") + " step\n";
        for (int t = 0; t < trace; ++t)
            log += std::string("\tat com.example.Step") + (tracedMatch && t == 1 ? ".ERROR" : "") + "(Step.java)\n";
        if (error || tracedMatch) {
            records.push_back(line);
            records.push_back(error ? line : line + 2);
            for (int l = 0; l <= trace; ++l)
                rows.push_back(line + static_cast<uint32_t>(l));
        }
        line += static_cast<uint32_t>(trace) + 1;
    }
    const std::string path = Write("records.txt", log);
    const FilterQuery query{FilterMode::Plain, "ERROR", true, Encoding::Cp932};
    ListRequest replaced = Request(path, query);
    ASSERT_TRUE(m_docs.back()->GetStampFormat().IsOn());
    replaced.records = m_docs.back()->RowFormats();
    m_worker.Start(std::move(replaced));
    ListRequest request = Request(path, query);
    request.records = m_docs.back()->RowFormats();
    const Listing got = Run(std::move(request));
    EXPECT_EQ(got.end, ScanEnd::Done);
    EXPECT_EQ(got.lines, rows);
    EXPECT_EQ(got.records, records);  // no line of the log is cut into rows
}

// The records of a listing's lines grouped on several threads, the lines cut
// into batches of many sizes: each batch's records as one grouping of every
// batch in turn gives them. Records longer than a batch, a record across
// every batch's edge, rows before the first stamp, a line of several rows
// whose match is past a cut, CR LF and LF.
TEST_F(ListWorkerTest, RecordsGroupedOnThreadsAreThoseOfOneGroupingInTurn)
{
    auto stamp = [](int i) {
        const int minute = i % 60;
        return "2026-12-01 10:" + std::to_string(minute / 10) + std::to_string(minute % 10) + ":00.000 ";
    };
    auto traced = [&](const char* eol) {
        std::string log = std::string("ERROR before any stamp") + eol + "\tand under it" + eol;
        unsigned state = 3;
        for (int record = 0; record < 3000; ++record) {
            const unsigned n = NextNumber(state);
            log += stamp(record) + ((n >> 8) % 5 == 0 ? "ERROR" : "INFO ") + " step" + eol;
            for (unsigned t = 0; t < (n >> 12) % 6; ++t)
                log += std::string("\tat Step") + ((n >> (16 + t)) % 3 == 0 ? ".ERROR" : "") + eol;
            if (record % 500 == 7)
                log += std::string(kMaxLineText + 100, 'x') + " ERROR past the cut" + eol;
        }
        return log;
    };
    auto oneLongRecord = [&](const char* eol) {
        std::string log;
        for (int i = 0; i < 50; ++i)
            log += stamp(i) + (i % 4 ? "INFO start" : "ERROR start") + eol;
        for (int t = 0; t < 6000; ++t)
            log += std::string("\ttrace ") + (t % 10 == 3 ? "ERROR" : "ok") + eol;
        return log + stamp(1) + "ERROR after" + eol + "\tlast" + eol;
    };
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {
        {"traces, LF", traced("\n")},
        {"traces, CR LF", traced("\r\n")},
        {"one record longer than every batch, LF", oneLongRecord("\n")},
        {"one record longer than every batch, CR LF", oneLongRecord("\r\n")},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const std::string path = Write("grouped.txt", f.bytes);
        CDoc& doc = Index(path);
        ASSERT_TRUE(doc.GetStampFormat().IsOn());
        const CRowFormats format(doc.GetStampFormat());
        const auto starts = doc.IndexSlice(Row(0), doc.EndRow());
        std::vector<uint32_t> found;
        CFdReader scanned(::open(path.c_str(), O_RDONLY));
        ASSERT_EQ(ScanLines({&scanned, starts.get(), Row(0), doc.EndRow(), doc.HasCrLineEnds()},
                            {FilterMode::Plain, "ERROR", true, Encoding::Cp932}, 1, [] { return false; },
                            [&](std::vector<uint32_t>& lines, Row) { found.insert(found.end(), lines.begin(), lines.end()); }),
                  ScanEnd::Done);
        ASSERT_GT(found.size(), 500u);
        for (const size_t batches : {size_t{1}, size_t{2}, size_t{8}, found.size()}) {
            SCOPED_TRACE(batches);
            std::vector<std::vector<uint32_t>> cut(batches);
            for (size_t i = 0; i < found.size(); ++i)
                cut[i * batches / found.size()].push_back(found[i]);
            std::vector<RecordRows> inTurn;
            CFdReader file(::open(path.c_str(), O_RDONLY));
            CRecordRows one(file, *starts, doc.HasCrLineEnds(), format);
            for (const auto& lines : cut)
                ASSERT_EQ(one.Add(lines, &inTurn.emplace_back()), ScanEnd::Done);
            for (const int threads : {1, 2, 8}) {
                SCOPED_TRACE(threads);
                std::vector<RecordRows> got;
                std::vector<int> reached;
                CRecordStage stage(std::make_unique<CFdReader>(::open(path.c_str(), O_RDONLY)), *starts,
                                   doc.HasCrLineEnds(), format, threads, [] { return false; },
                                   [&](RecordRows& records, Row row) {
                                       got.push_back(std::move(records));
                                       reached.push_back(row.Get());
                                   });
                for (size_t b = 0; b < cut.size(); ++b) {
                    std::vector<uint32_t> lines = cut[b];
                    stage.Push(lines, Row(static_cast<int>(b)));
                }
                ASSERT_EQ(stage.Finish(), ScanEnd::Done);
                ASSERT_EQ(got.size(), inTurn.size());
                for (size_t b = 0; b < got.size(); ++b) {
                    EXPECT_EQ(reached[b], static_cast<int>(b));
                    EXPECT_EQ(got[b].rows, inTurn[b].rows) << "batch " << b;
                    EXPECT_EQ(got[b].records, inTurn[b].records) << "batch " << b;
                }
            }
        }
    }
}

// A log rotated by rename between the request and the listing: the listing
// reads the file the document indexed, not the new one under its name.
TEST_F(ListWorkerTest, ARotationBeforeTheListingLeavesItOnTheFileIndexed)
{
    const std::string path = Write("rotated.txt", LogText(2000));
    const std::vector<uint32_t> want = Grep("C", "-F", "ERROR", path);
    ListRequest request = Request(path, {FilterMode::Plain, "ERROR", true, Encoding::Cp932});
    ASSERT_EQ(std::rename(path.c_str(), (path + ".1").c_str()), 0);
    Write("rotated.txt", "ERROR in the new file\n");
    const Listing got = Run(std::move(request));
    EXPECT_EQ(got.end, ScanEnd::Done);
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(got.lines, want);
}

TEST_F(ListWorkerTest, AFileCutBeforeItIsListedEndsTheListingWithWhatWasFound)
{
    const std::string path = Write("cut.txt", LogText(200000));
    ListRequest request = Request(path, {FilterMode::Plain, "ERROR", true, Encoding::Cp932});
    ASSERT_EQ(::truncate(path.c_str(), 3 << 20), 0);  // about a third of it stays
    const Listing got = Run(std::move(request));
    EXPECT_EQ(got.end, ScanEnd::Truncated);
    const std::vector<uint32_t> before = Grep("C", "-F", "ERROR", path);
    ASSERT_FALSE(got.lines.empty());
    EXPECT_LE(got.lines.size(), before.size());
    EXPECT_TRUE(std::equal(got.lines.begin(), got.lines.end(), before.begin()));
}

// Cut shorter by another program while it is listed, between two blocks or
// while a block is read through the mapping (its pages then fault): the
// listing ends at the block the file no longer holds, with the lines the
// blocks before it found.
TEST_F(ListWorkerTest, AFileCutWhileItIsListedEndsTheListingWithWhatWasFound)
{
    const struct {
        const char* name;
        int cutAt;  // the look at whether to stop, counted from the first block's end
    } cases[] = {{"between two blocks", 1}, {"within a block", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write("cut_later.txt", LogText(200000));
        const std::vector<uint32_t> before = Grep("C", "-P", "ERROR(?= id)", path);
        CDoc& doc = Index(path);
        const auto starts = doc.IndexSlice(Row(0), doc.EndRow());
        // Looks ahead: every row is tested, and the scan looks at whether to stop within blocks.
        const FilterQuery query{FilterMode::Pcre2, "ERROR(?= id)", true, Encoding::Cp932};
        CFdReader file(::open(path.c_str(), O_RDONLY));
        ASSERT_GE(file.Fd(), 0);
        std::vector<uint32_t> got;
        int blocks = 0, looks = 0, reached = 0;
        auto stop = [&] {
            if (blocks > 0 && ++looks == c.cutAt) {
                EXPECT_EQ(::truncate(path.c_str(), 0), 0);
            }
            return false;
        };
        const ScanEnd end = ScanLines({&file, starts.get(), Row(0), doc.EndRow()}, query, 1, stop,
                                      [&](std::vector<uint32_t>& found, Row row) {
                                          const int at = row.Get();
                                          ++blocks;
                                          if (blocks == 1)
                                              reached = at;
                                          got.insert(got.end(), found.begin(), found.end());
                                          EXPECT_EQ(at, reached);  // nothing past the first block
                                      });
        EXPECT_EQ(end, ScanEnd::Truncated);
        const auto firstBlock = std::lower_bound(before.begin(), before.end(), static_cast<uint32_t>(reached));
        ASSERT_GT(firstBlock - before.begin(), 0);
        EXPECT_EQ(got, std::vector<uint32_t>(before.begin(), firstBlock));
    }
}

TEST_F(ListWorkerTest, APathologicalExpressionStopsAtTheEnginesLimit)
{
    const std::string path = Write("bad.txt", "ok\n" + std::string(40, 'a') + "b\nok\n");
    const Listing got = Run(path, {FilterMode::Pcre2, "^(a|a)+$", true, Encoding::Cp932});
    EXPECT_EQ(got.end, ScanEnd::Limit);
}

// The scan on 1, 2 and 8 threads over files of several of the stretches the
// threads take: the same rows as on one thread, and as many lines as grep
// counts. Long lines whose rows cross blocks and stretches, a last line
// without its line end, CR LF and LF, Shift_JIS beside its UTF-8 twin.
TEST_F(ListWorkerTest, EveryCountOfThreadsListsTheRowsOneThreadLists)
{
    // Log lines with now and then a line of many rows, a NEEDLE in some of
    // them where a row is cut.
    auto longLines = [](const char* eol) {
        std::string text = MakeLines(60000, 99, [&](std::ostream& out, unsigned r) {
            if (r % 97 == 0) {
                std::string line(20000 + r % 300000, 'a' + r % 3);
                if (r % 2)
                    line.replace(kMaxLineText * (1 + r % 2) - 3 - r % 4, 6, "NEEDLE");
                out << line << eol;
            } else {
                out << "2026-01-01 " << (r % 60) << (r % 5 ? " INFO" : " Warn") << " id=" << r % 100000
                    << (r % 13 ? "" : " needle") << eol;
            }
        });
        return text + "NEEDLE at the end, unterminated";
    };
    const std::string japanese = JapaneseLog(340000);
    // What grep counts in: the file, its UTF-8 twin, or none (grep reads a
    // CR as part of the line): then as many as in the file before.
    enum class Counted { Itself, Twin, AsBefore };
    const struct {
        const char* name;
        std::string bytes;
        Encoding encoding;
        Counted grep;
    } files[] = {
        {"long lines, LF", longLines("\n"), Encoding::Utf8, Counted::Itself},
        {"long lines, CR LF", longLines("\r\n"), Encoding::Cp932, Counted::AsBefore},
        {"Shift_JIS", Cp932(japanese.c_str()), Encoding::Cp932, Counted::Twin},
        {"UTF-8", japanese, Encoding::Utf8, Counted::Itself},
    };
    const std::string twin = Write("twin.txt", japanese);
    const struct {
        FilterMode mode;
        const char* text;  // UTF-8
        bool matchCase;
        const char* grepFlags;
    } queries[] = {
        {FilterMode::Plain, "NEEDLE", true, "-F"},
        {FilterMode::Plain, "needle", false, "-F -i"},
        {FilterMode::Pattern, "id=1[0-9]*5 ", true, "-E"},
        {FilterMode::Pcre2, "warn|needle|タイム", false, "-P -i"},
        {FilterMode::Pcre2, "(?<=a)NEEDLE|ID=\\d{3}$", true, "-P"},
        {FilterMode::Pcre2, "^\\S{10}\\s\\d{2}\\s", true, "-P"},  // no literal: the expression over each block
    };
    std::vector<size_t> before(std::size(queries));
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const std::string path = Write("scanned.txt", f.bytes);
        CDoc& doc = Index(path);
        ASSERT_GT(doc.LineOffset(doc.EndRow()), 8 << 20);  // two stretches at least
        const auto starts = doc.IndexSlice(Row(0), doc.EndRow());
        for (size_t i = 0; i < std::size(queries); ++i) {
            if (kUnderThreadSanitizer && i % 3 != 0)
                continue;  // many times slower there: a few queries show the races
            const auto& q = queries[i];
            SCOPED_TRACE(q.text);
            const std::string text = q.mode == FilterMode::Pcre2 || f.encoding == Encoding::Utf8 ? q.text : Cp932(q.text);
            const FilterQuery query{q.mode, text, q.matchCase, f.encoding};
            std::vector<uint32_t> oneThread;
            for (int threads : {1, 2, 8}) {
                SCOPED_TRACE(threads);
                CFdReader file(::open(path.c_str(), O_RDONLY));
                std::vector<uint32_t> rows;
                const ScanEnd end = ScanLines({&file, starts.get(), Row(0), doc.EndRow(), doc.HasCrLineEnds()}, query,
                                              threads, [] { return false; },
                                              [&](std::vector<uint32_t>& found, Row) {
                                                  rows.insert(rows.end(), found.begin(), found.end());
                                              });
                EXPECT_EQ(end, ScanEnd::Done);
                if (threads == 1)
                    oneThread = rows;
                else
                    EXPECT_EQ(rows, oneThread);
            }
            if (f.grep == Counted::AsBefore)
                EXPECT_EQ(oneThread.size(), before[i]);
            else
                EXPECT_EQ(oneThread.size(), Grep("C.UTF-8", q.grepFlags, q.text, f.grep == Counted::Twin ? twin : path).size());
            before[i] = oneThread.size();
        }
    }
}

// Stopped after its first report, a scan on several threads ends as stopped
// with what it reported first of the lines, none past where it said it got.
TEST_F(ListWorkerTest, AScanStoppedOnSeveralThreadsEndsAsStopped)
{
    const std::string path = Write("stopped.txt", LogText(kMoreThanTakenAtOnce));
    const std::vector<uint32_t> all = Grep("C", "-F", "ERROR", path);
    CDoc& doc = Index(path);
    const auto starts = doc.IndexSlice(Row(0), doc.EndRow());
    for (int threads : {2, 8}) {
        SCOPED_TRACE(threads);
        CFdReader file(::open(path.c_str(), O_RDONLY));
        std::atomic<bool> stopped{false};
        std::vector<uint32_t> rows;
        int reached = 0;
        const ScanEnd end = ScanLines({&file, starts.get(), Row(0), doc.EndRow()},
                                      {FilterMode::Plain, "ERROR", true, Encoding::Cp932}, threads,
                                      [&] { return stopped.load(); },
                                      [&](std::vector<uint32_t>& found, Row row) {
                                          rows.insert(rows.end(), found.begin(), found.end());
                                          reached = row.Get();
                                          stopped = true;
                                      });
        EXPECT_EQ(end, ScanEnd::Stopped);
        EXPECT_LT(reached, doc.EndRow().Get());
        const auto upTo = std::lower_bound(all.begin(), all.end(), static_cast<uint32_t>(reached));
        EXPECT_EQ(rows, std::vector<uint32_t>(all.begin(), upTo));
    }
}

TEST(LineFilterTest, RefusesBadInputWithAMessageOfWhereAndWhat)
{
    const std::pair<FilterQuery, const char*> cases[] = {
        {{FilterMode::Pcre2, "a(b", true, Encoding::Cp932}, "式の末尾: 閉じる ) がありません"},
        {{FilterMode::Pcre2, "[タア", true, Encoding::Cp932}, "式の末尾: 閉じる ] がありません"},
        {{FilterMode::Pcre2, "表示)", true, Encoding::Cp932}, "式の 3 文字目: 対応する ( のない ) があります"},
        {{FilterMode::Pcre2, "ソ{2,1}", true, Encoding::Utf8}, "式の 6 文字目: {} の数の大小が逆です"},
        {{FilterMode::Pcre2, "[タ-ア]", true, Encoding::Cp932}, "式の 4 文字目: [] の範囲の大小が逆です"},
        {{FilterMode::Pcre2, "a\\", true, Encoding::Cp932}, "式の末尾: \\ の後に文字がありません"},
        {{FilterMode::Pcre2, "*a", true, Encoding::Cp932}, "式の 1 文字目: 繰り返す対象がありません"},
        {{FilterMode::Pcre2, "(?<=a+)b", true, Encoding::Cp932}, "式の 1 文字目: 後読みの長さが一定ではありません"},
        {{FilterMode::Pcre2, "(?C256)", true, Encoding::Cp932}, "式の 7 文字目に誤りがあります (PCRE2 の誤り 138)"},
        {{FilterMode::Pattern, "a\\(b", true, Encoding::Cp932}, nullptr},  // the pattern compiler's own
        {{FilterMode::Plain, "", true, Encoding::Cp932}, ""},
    };
    for (const auto& [query, message] : cases) {
        SCOPED_TRACE(query.text);
        CLineFilter filter(query);
        std::string error;
        EXPECT_FALSE(filter.Compile(&error));
        if (message)
            EXPECT_EQ(error, message);
        else
            EXPECT_FALSE(error.empty());
    }
}

// \S, \D and \W take characters above ASCII wherever they stand; what a
// class, a quoted run or an escaped backslash holds is left as written.
TEST(LineFilterTest, NegatedShorthandsTakeEveryCharacter)
{
    const struct {
        const char* expression;
        const char* line;
        bool matches;
    } cases[] = {
        {"a\\S{2}b", "a能能b", true},   {"a\\D\\Wb", "aéñb", true},   {"(?<=\\S)x", "能x", true},
        {"[^]\\S]", "能", false},        {"[^]\\S]", " ", true},         {"[\\S]\\S", "能能", true},
        {"\\Q\\S\\E", "\\S", true}, {"\\Q\\S\\E", "能", false}, {"\\\\S", "\\S", true},
        {"\\\\S", "能", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.expression) + " on " + c.line);
        CLineFilter filter({FilterMode::Pcre2, c.expression, true, Encoding::Utf8});
        ASSERT_TRUE(filter.Compile(nullptr));
        EXPECT_EQ(filter.Matches(WholeRow(c.line, static_cast<int>(std::strlen(c.line)))), c.matches);
    }
}

TEST(LineFilterTest, OccurrencesBeginOnCharactersAndNeverOverlap)
{
    // "ア" is 0x83 0x41: its second byte is an 'A' that no search may find.
    const std::string line = "\x83\x41 AA \x83\x41" "A";
    const struct {
        FilterMode mode;
        const char* text;
        bool matchCase;
        std::vector<Occurrence> want;
    } cases[] = {
        {FilterMode::Plain, "A", true, {{3, 4}, {4, 5}, {8, 9}}},
        {FilterMode::Plain, "a", false, {{3, 4}, {4, 5}, {8, 9}}},
        {FilterMode::Pcre2, "A+", true, {{3, 5}, {8, 9}}},
        {FilterMode::Pcre2, "ア.", true, {{0, 3}, {6, 9}}},
        {FilterMode::Pcre2, "[^ ]A", true, {{3, 5}, {6, 9}}},
        {FilterMode::Pattern, "A+", true, {{3, 5}, {8, 9}}},
        {FilterMode::Pattern, "a", false, {{3, 4}, {4, 5}, {8, 9}}},
        {FilterMode::Pcre2, "x*", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CLineFilter filter({c.mode, c.text, c.matchCase, Encoding::Cp932});
        ASSERT_TRUE(filter.Compile(nullptr));
        std::vector<Occurrence> got;
        filter.Occurrences(line.c_str(), static_cast<int>(line.size()), &got);
        EXPECT_EQ(got, c.want);
        EXPECT_TRUE(filter.Matches(WholeRow(line.c_str(), static_cast<int>(line.size()))));
    }
}

}  // namespace
