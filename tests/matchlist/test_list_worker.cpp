// The listing on its thread over real files: the lines it finds against grep
// for a table of expressions in each mode, and how a listing stops: cancelled,
// at a truncated file, at the engine's limit. Built once more with
// ThreadSanitizer, so it needs no document: the line starts are the file's LFs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "search/line_filter.h"
#include "search/line_starts.h"
#include "search/list_scan.h"
#include "search/list_worker.h"

namespace {

// Declared ahead because LogText calls it before its definition.
std::string Cp932(const char* utf8);  // below

// The starts of the file's LF-ended lines, with the end entry.
std::shared_ptr<CLineStarts> StartsOf(const std::string& path, int* lines)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // "ab\nc\n" gives 0, 3, 5 and a line count of 2: the last entry is the end, not the start of a
    // line. Text after the last LF would not be counted, so the tests end their files with one.
    std::vector<uint32_t> low{0};
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n')
            low.push_back(static_cast<uint32_t>(i + 1));
    *lines = static_cast<int>(low.size()) - 1;
    // low is moved from here, so the count above has to be taken first.
    return std::make_shared<CLineStarts>(0, std::move(low), std::vector<int>{});
}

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

// end begins as Failed, so a run whose Finished never arrives does not pass for a complete one.
struct Listing {
    std::vector<uint32_t> lines;
    ScanEnd end = ScanEnd::Failed;
};

class ListWorkerTest : public testing::Test {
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

    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = m_dir.path().toStdString() + "/" + name;
        // The temporary stream is destroyed at the end of this statement, so the text is on file
        // before anyone reads the path.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Takes a new generation number and records the line starts of the file as it is now. A change
    // to the file after this call is not reflected in the request, which the truncation test
    // relies on.
    ListRequest Request(const std::string& path, FilterQuery query)
    {
        ListRequest r;
        r.generation = m_worker.NewGeneration();
        r.path = path;
        r.query = std::move(query);
        r.starts = StartsOf(path, &r.to);
        return r;
    }

    // Runs the request on the worker's thread until its end arrives.
    Listing Run(ListRequest request)
    {
        Listing out;
        // Copied now because request is moved into Start before the handlers need the number.
        const int generation = request.generation;
        QEventLoop loop;
        // With loop as the context, the handlers run on the thread of this test, from inside exec.
        // They can therefore write to out without a lock.
        auto found = QObject::connect(&m_worker, &CListWorker::Found, &loop,
                                      [&](int g, const QVector<uint32_t>& lines, int) {
                                          if (g == generation)
                                              out.lines.insert(out.lines.end(), lines.begin(), lines.end());
                                      });
        auto finished = QObject::connect(&m_worker, &CListWorker::Finished, &loop, [&](int g, int end, int) {
            // Signals of an earlier listing may still be queued, and only the number tells them
            // from this one's.
            if (g == generation) {
                out.end = static_cast<ScanEnd>(end);
                loop.quit();
            }
        });
        // Gives up after a minute, which leaves end at Failed.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        // Started only after both connections are made, so that no signal is missed.
        m_worker.Start(std::move(request));
        loop.exec();
        QObject::disconnect(found);
        QObject::disconnect(finished);
        return out;
    }

    QTemporaryDir m_dir;
    CListWorker m_worker;
};

// A log of many kinds of line: levels in both cases, numbers, users, blank
// lines, and CP932 text.
std::string LogText(int lines)
{
    static const char* kLevels[] = {"INFO", "WARN", "ERROR", "error", "Error", "DEBUG"};
    static const char* kUsers[] = {"alice", "bob", "eve", "[x]", "mallory"};
    const std::string jp = Cp932("エラー発生");
    std::ostringstream out;
    unsigned state = 12345;
    for (int i = 0; i < lines; ++i) {
        // A generator with a fixed seed, wrapping at 32 bits, so each run lists the same text and
        // a failure can be repeated.
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so they are dropped. The
        // first r is 13884438, which gives "2026-01-01 12:18 INFO id=438 user=eve msg".
        const unsigned r = state >> 8;
        // About one line in 17 is empty or three spaces, for the expression that looks for blank
        // lines.
        if (r % 17 == 0) {
            out << (r % 2 ? "" : "   ") << "\n";
            continue;
        }
        out << "2026-01-01 12:" << (r % 60) << " " << kLevels[r % 6] << " id=" << (r % 1000) << " user="
            << kUsers[(r >> 4) % 5] << (r % 7 == 0 ? " " + jp : "") << " msg\n";
    }
    return out.str();
}

std::string Cp932(const char* utf8)
{
    // The few characters the tests use, by their code-page bytes.
    const std::string s(utf8);
    // Only this text is converted; other text comes back with its bytes unchanged.
    if (s == "エラー発生")
        return "\x83\x47\x83\x89\x81\x5b\x94\xad\x90\xb6";
    return s;
}

// One expression, given to both the filter and grep. The flags must say the same as the other
// fields: -F for Plain, -E for Pattern, -P for Regex, and -i when matchCase is false.
struct GrepCase {
    FilterMode mode;
    const char* text;
    bool matchCase;
    const char* grepFlags;
};

TEST_F(ListWorkerTest, ListsTheLinesGrepFindsInEveryMode)
{
    const std::string path = Write("log.txt", LogText(30000));
    // The Plain case with \x83 holds the bytes themselves, while the last Regex case has doubled
    // backslashes and leaves the escapes for the engine to read.
    const GrepCase cases[] = {
        {FilterMode::Plain, "ERROR", true, "-F"},
        {FilterMode::Plain, "error", false, "-F -i"},
        {FilterMode::Plain, "user=[x]", true, "-F"},
        {FilterMode::Plain, "\x83\x47\x83\x89\x81\x5b", true, "-F"},
        {FilterMode::Pattern, "ERR.R id=1[0-9]+ ", true, "-E"},
        {FilterMode::Pattern, "^2026-01-01 12:5", true, "-E"},
        {FilterMode::Pattern, "bob msg$", true, "-E"},
        {FilterMode::Pattern, "warn id=9", false, "-E -i"},
        {FilterMode::Pattern, "user=[a-c][^ ]*e", true, "-E"},
        {FilterMode::Regex, "(WARN|DEBUG) id=\\d{2}\\b", true, "-P"},
        {FilterMode::Regex, "user=(?:bob|eve) msg", true, "-P"},
        {FilterMode::Regex, "^\\s*$", true, "-P"},
        {FilterMode::Regex, "error id=7\\d?\\d?\\s", false, "-P -i"},
        {FilterMode::Regex, "id=(\\d)\\1\\b", true, "-P"},
        {FilterMode::Regex, "id=\\d+(?= user=eve)", true, "-P"},  // looks ahead: line by line
        {FilterMode::Regex, "\\x83\\x47", true, "-P"},
    };
    for (const GrepCase& c : cases) {
        SCOPED_TRACE(c.text);
        const Listing got = Run(Request(path, {c.mode, c.text, c.matchCase, Encoding::Cp932}));
        EXPECT_EQ(got.end, ScanEnd::Done);
        const std::vector<uint32_t> want = Grep("C", c.grepFlags, c.text, path);
        // Two empty lists would be equal and prove nothing; this also catches a grep that did not
        // run.
        EXPECT_FALSE(want.empty());
        EXPECT_EQ(got.lines, want);
    }
}

TEST_F(ListWorkerTest, FullExpressionsReadUtf8Characters)
{
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += std::string(i % 3 ? "Ärger im café " : "ärger am cafe ") + std::to_string(i) + (i % 5 ? " ñ\n" : "\n");
    const std::string path = Write("utf8.txt", text);
    const GrepCase cases[] = {
        {FilterMode::Regex, "caf.\\s\\d*7$", true, "-P"},
        {FilterMode::Regex, "ärger [ai]m", false, "-P -i"},
        {FilterMode::Plain, "ÄRGER IM", false, "-F -i"},
        {FilterMode::Plain, "é 1", true, "-F"},
    };
    for (const GrepCase& c : cases) {
        SCOPED_TRACE(c.text);
        const Listing got = Run(Request(path, {c.mode, c.text, c.matchCase, Encoding::Utf8}));
        // The UTF-8 locale makes grep read characters as well; in the C locale it would compare
        // bytes.
        EXPECT_EQ(got.lines, Grep("C.UTF-8", c.grepFlags, c.text, path));
    }
}

TEST_F(ListWorkerTest, ANewListingStopsTheOneRunningAndListsAfresh)
{
    const std::string path = Write("big.txt", LogText(400000));
    ListRequest first = Request(path, {FilterMode::Regex, "user=\\w+ msg", true, Encoding::Cp932});
    // Not waited for: the next request is started while this long listing is most likely still
    // running. Run then ignores whatever the first one still sends.
    m_worker.Start(std::move(first));
    const Listing second = Run(Request(path, {FilterMode::Plain, "WARN", true, Encoding::Cp932}));
    EXPECT_EQ(second.end, ScanEnd::Done);
    EXPECT_EQ(second.lines, Grep("C", "-F", "WARN", path));

    ListRequest cancelled = Request(path, {FilterMode::Plain, "id=", true, Encoding::Cp932});
    const int generation = cancelled.generation;
    // Begins as a value the test does not expect, so only the Finished signal can make it Stopped.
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
        // Cancels at the first lines found, when the listing has begun but has most of the file
        // before it. Later signals leave reached as it is.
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

TEST_F(ListWorkerTest, ATruncatedFileEndsTheListingWithWhatWasFound)
{
    const std::string path = Write("cut.txt", LogText(200000));
    ListRequest request = Request(path, {FilterMode::Plain, "ERROR", true, Encoding::Cp932});
    // The cut comes after Request, so the request still names lines up to the old end, and the
    // scan runs into the missing part.
    ASSERT_EQ(::truncate(path.c_str(), 3 << 20), 0);  // about a third of it stays
    const Listing got = Run(std::move(request));
    EXPECT_EQ(got.end, ScanEnd::Truncated);
    // grep reads the file after the cut and may find a match in the last block that the listing
    // gave up. So the listing may be shorter, but must be the beginning of grep's list.
    const std::vector<uint32_t> before = Grep("C", "-F", "ERROR", path);
    ASSERT_FALSE(got.lines.empty());
    EXPECT_LE(got.lines.size(), before.size());
    EXPECT_TRUE(std::equal(got.lines.begin(), got.lines.end(), before.begin()));
}

// Cut shorter by another program while it is listed: the listing ends at the
// block the file no longer holds, with the lines found before it.
TEST_F(ListWorkerTest, AFileCutDuringTheListingEndsItWithWhatWasFound)
{
    const std::string path = Write("cut_later.txt", LogText(200000));
    // Taken before the cut, so it holds the matches of the whole file and the listing must come
    // out strictly shorter.
    const std::vector<uint32_t> before = Grep("C", "-F", "ERROR", path);
    int lines = 0;
    const std::shared_ptr<CLineStarts> starts = StartsOf(path, &lines);
    CLineFilter filter({FilterMode::Plain, "ERROR", true, Encoding::Cp932});
    std::string error;
    ASSERT_TRUE(filter.Compile(&error));
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    std::vector<uint32_t> got;
    bool cut = false;
    // Called directly, without the worker, so that the callback runs between two blocks and can
    // cut the file at a known moment. The stop function returns false throughout, so no cancel can
    // end the scan.
    const ScanEnd end = ScanLines({fd, starts.get(), 0, lines}, filter, [] { return false; },
                                  [&](std::vector<uint32_t>& found, int) {
                                      if (!cut) {  // after the first block
                                          cut = true;
                                          // The cut goes by path but changes the file that fd has
                                          // open, so the next reads meet the new end.
                                          EXPECT_EQ(::truncate(path.c_str(), 3 << 20), 0);
                                      }
                                      // The lines of the first block were found before the cut and
                                      // are kept.
                                      got.insert(got.end(), found.begin(), found.end());
                                  });
    ::close(fd);
    EXPECT_EQ(end, ScanEnd::Truncated);
    ASSERT_FALSE(got.empty());
    EXPECT_LT(got.size(), before.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), before.begin()));
}

TEST_F(ListWorkerTest, APathologicalExpressionStopsAtTheEnginesLimit)
{
    // Each of the 40 a's can match by either branch, and the b makes every way fail: 2^40 ways to
    // try by backtracking.
    const std::string path = Write("bad.txt", "ok\n" + std::string(40, 'a') + "b\nok\n");
    const Listing got = Run(Request(path, {FilterMode::Regex, "^(a|a)+$", true, Encoding::Cp932}));
    EXPECT_EQ(got.end, ScanEnd::Limit);
}

TEST(LineFilterTest, RefusesBadInputWithTheEnginesMessage)
{
    // The bool tells whether an error text is expected. An empty Plain text is refused too, but
    // without a message.
    const std::pair<FilterQuery, bool> cases[] = {
        {{FilterMode::Regex, "a(b", true, Encoding::Cp932}, true},
        {{FilterMode::Regex, "x{2,1}", true, Encoding::Cp932}, true},
        {{FilterMode::Pattern, "a\\(b", true, Encoding::Cp932}, true},
        {{FilterMode::Plain, "", true, Encoding::Cp932}, false},
    };
    for (const auto& [query, message] : cases) {
        SCOPED_TRACE(query.text);
        CLineFilter filter(query);
        std::string error;
        EXPECT_FALSE(filter.Compile(&error));
        EXPECT_EQ(!error.empty(), message) << error;
    }
}

TEST(LineFilterTest, OccurrencesBeginOnCharactersAndNeverOverlap)
{
    // "ア" is 0x83 0x41: its second byte is an 'A' that no search may find.
    const std::string line = "\x83\x41 AA \x83\x41" "A";
    // The bytes are 83 41, space, A A, space, 83 41, A, so the real A's stand at 3, 4 and 8. An
    // occurrence is given as start and end, the end not included: the run "AA" is {3, 5} for A+
    // but two entries for A.
    const struct {
        FilterMode mode;
        const char* text;
        bool matchCase;
        std::vector<Occurrence> want;
    } cases[] = {
        {FilterMode::Plain, "A", true, {{3, 4}, {4, 5}, {8, 9}}},
        {FilterMode::Plain, "a", false, {{3, 4}, {4, 5}, {8, 9}}},
        {FilterMode::Regex, "A+", true, {{3, 5}, {8, 9}}},
        {FilterMode::Pattern, "A+", true, {{3, 5}, {8, 9}}},
        {FilterMode::Pattern, "a", false, {{3, 4}, {4, 5}, {8, 9}}},
        {FilterMode::Regex, "x*", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CLineFilter filter({c.mode, c.text, c.matchCase, Encoding::Cp932});
        ASSERT_TRUE(filter.Compile(nullptr));
        std::vector<Occurrence> got;
        filter.Occurrences(line.c_str(), static_cast<int>(line.size()), &got);
        EXPECT_EQ(got, c.want);
        // This holds for x* as well: it matches the line with an empty run, which selects the line
        // but leaves no occurrence to mark.
        EXPECT_TRUE(filter.Matches(line.c_str(), static_cast<int>(line.size())));
    }
}

}  // namespace
