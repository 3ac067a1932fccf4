// The line index and line reading over files of every line-end style.
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "doc_files.h"

using namespace std::string_literals;

namespace {

using Index = DocFiles;

// The bytes of a file with the index and texts they must give. offsets holds the start of each row
// and then an end entry, so it is one longer than lines, except for the empty file, where both are
// empty. If the last line has no line end, the end entry counts a CR LF that is not there: "abc"
// CR LF "def" is 8 bytes and ends at 10.
struct IndexCase {
    const char* name;
    std::string bytes;
    std::vector<int64_t> offsets;
    std::vector<std::string> lines;
};

// 8190 bytes is the longest text of a row; the other two lie one below and one above it.
const std::string k8189(8189, 'a'), k8190(8190, 'a'), k8191(8191, 'a');

// A longer line becomes several rows: 20000 bytes are cut at 8190 and 16380, which leaves 3620. A
// cut does not split a double-byte character: after 8189 letters its lead byte would be the
// 8190th, so the cut comes before it, at 8189. A lone CR is text in a file that has an LF, but
// ends lines in the "CR only" case. Zero bytes come back as 0xFF, since a row is read as a C
// string.
const IndexCase kCases[] = {
    {"empty file", "", {}, {}},
    {"CR LF lines", "abc\r\nde\r\n", {0, 5, 9}, {"abc", "de"}},
    {"empty line", "\r\n", {0, 2}, {""}},
    {"no final line end", "abc\r\ndef", {0, 5, 10}, {"abc", "def"}},
    {"LF only", "abc\nde\n", {0, 4, 7}, {"abc", "de"}},
    {"mixed", "a\r\nb\nc\r\n\n", {0, 3, 5, 8, 9}, {"a", "b", "c", ""}},
    {"lone CR is text", "a\rb\nc\r", {0, 4, 8}, {"a\rb", "c\r"}},
    {"CR only", "a\rbc\r\r", {0, 2, 5, 6}, {"a", "bc", ""}},
    {"zero bytes", "a\0b\r\n\0\r\nc\r\n"s, {0, 5, 8, 11}, {"a\xFF" "b", "\xFF", "c"}},
    {"lead byte before the line end", "\x81\r\n\x82\nx", {0, 3, 5, 8}, {"\x81", "\x82", "x"}},
    {"longest line", k8190 + "\r\n" + k8190 + "\n", {0, 8192, 16383}, {k8190, k8190}},
    {"CR LF line one byte too long", k8191 + "\r\n", {0, 8190, 8193}, {k8190, "a"}},
    {"LF line one byte too long", k8191 + "\n", {0, 8190, 8192}, {k8190, "a"}},
    {"long line without an end", std::string(20000, 'a'), {0, 8190, 16380, 20002},
     {k8190, k8190, std::string(3620, 'a')}},
    {"piece keeps a double-byte character whole", k8189 + "\x82\xA0" "b\r\n",
     {0, 8189, 8194}, {k8189, "\x82\xA0" "b"}},
    {"piece ends after a double-byte character", std::string(8188, 'a') + "\x82\xA0" "b\r\n",
     {0, 8190, 8193}, {std::string(8188, 'a') + "\x82\xA0", "b"}},
};

void PrintTo(const IndexCase& c, std::ostream* os) { *os << c.name; }

class IndexCases : public Index, public ::testing::WithParamInterface<IndexCase> {};

TEST_P(IndexCases, EntriesAndTexts)
{
    const IndexCase& c = GetParam();
    CDoc doc(m_host);
    ASSERT_TRUE(doc.OnOpenDocument(Write("f.txt", c.bytes).c_str()));
    EXPECT_EQ(doc.m_nLines, static_cast<int>(c.lines.size()));
    EXPECT_EQ(DocOffsets(doc), c.offsets);
    EXPECT_EQ(DocLines(doc), c.lines);
    char buf[kLineBuffer] = "stale";
    // The row just past the last one can be read and is empty; "stale" would show a buffer that
    // was not written.
    EXPECT_EQ(doc.ReadLine(buf, Row(doc.m_nLines)), 1);
    EXPECT_STREQ(buf, "");
    EXPECT_TRUE(m_host.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, IndexCases, ::testing::ValuesIn(kCases), CaseName);

TEST_F(Index, ExactlyOneGrowthStepGivesRoomForTheEndEntry)
{
    std::string bytes;
    // Empty lines fill one step exactly, so the end entry, number kIndexStep, is the first that
    // needs a second step. Without the growth it would lie past the array.
    for (int i = 0; i < kIndexStep; ++i)
        bytes += "\r\n";
    CDoc doc(m_host);
    ASSERT_TRUE(doc.OnOpenDocument(Write("f.txt", bytes).c_str()));
    EXPECT_EQ(doc.m_nLines, kIndexStep);
    EXPECT_EQ(doc.m_nAlloc, 2 * kIndexStep);
    EXPECT_EQ(doc.LineOffset(Row(kIndexStep)), static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(doc.LineOffset(Row(kIndexStep - 1)), static_cast<int64_t>(bytes.size()) - 2);
}

TEST_F(Index, LongLineAcrossTheReadChunkIsCutWhereItWouldBeInOne)
{
    // The line runs from 4000 bytes before the mark to 16000 bytes after it, so the mark falls
    // inside its first piece of 8190 bytes.
    const int shortLines = ((1 << 20) - 4000) / 2;  // the long line starts 4000 bytes before 1 MiB
    std::string bytes;
    for (int i = 0; i < shortLines; ++i)
        bytes += "x\n";
    const int64_t at = bytes.size();
    bytes += std::string(20000, 'b') + "\r\n";
    CDoc doc(m_host);
    ASSERT_TRUE(OpenWhole(doc, Write("f.txt", bytes)));
    ASSERT_EQ(doc.m_nLines, shortLines + 3);
    std::vector<int64_t> tail;
    for (int i = shortLines; i <= doc.m_nLines; ++i)
        tail.push_back(doc.LineOffset(Row(i)));
    // Counted from the start of the line, as if it had been read in one go: two full pieces, then
    // 3620 bytes and the CR LF, 20002 in all.
    EXPECT_EQ(tail, (std::vector<int64_t>{at, at + 8190, at + 16380, at + 20002}));
    char buf[kLineBuffer];
    ASSERT_EQ(doc.ReadLine(buf, Row(shortLines + 2)), 1);
    EXPECT_EQ(std::string(buf), std::string(3620, 'b'));
}

TEST_F(Index, ReadLinesClampsTheRunToTheEnd)
{
    CDoc doc(m_host);
    // The same vector serves every call, so rows left over from the call before would show in the
    // comparison.
    std::vector<std::string> run{"stale"};
    EXPECT_EQ(doc.ReadLines(run, Row(0), 3), 0);  // no file yet
    ASSERT_TRUE(doc.OnOpenDocument(Write("f.txt", "a\r\nb\r\nc\r\n").c_str()));
    struct {
        int first, count, delivered;
        std::vector<std::string> lines;
    } const runs[] = {
        {0, 2, 2, {"a", "b"}}, {1, 10, 2, {"b", "c"}}, {3, 5, 0, {}}, {2, 0, 0, {}}, {4, 1, 0, {}},
    };
    // From row 1 of 3 a request for 10 delivers 2. A start at the end or past it, or a count of 0,
    // delivers nothing and empties the vector.
    for (const auto& r : runs) {
        EXPECT_EQ(doc.ReadLines(run, Row(r.first), r.count), r.delivered) << r.first << "+" << r.count;
        EXPECT_EQ(run, r.lines) << r.first << "+" << r.count;
    }
}

TEST_F(Index, ReadingGoesBothWaysThroughLargeFiles)
{
    // Lines long enough that a run crosses several read-ahead blocks.
    std::string bytes;
    // The lengths vary and each line carries its number, so reading from a wrong offset shows up
    // in the text.
    for (int i = 0; i < 20000; ++i)
        bytes += "line " + std::to_string(i) + std::string(i % 97, '-') + "\r\n";
    CDoc doc(m_host);
    ASSERT_TRUE(OpenWhole(doc, Write("f.txt", bytes)));
    ASSERT_EQ(doc.m_nLines, 20000);
    char buf[kLineBuffer];
    // Jumps from the end to the start and into the middle, then one row back, so a read cannot
    // rely on following the one before it.
    for (int i : {19999, 0, 12345, 12344, 7}) {
        ASSERT_EQ(doc.ReadLine(buf, Row(i)), 1);
        EXPECT_EQ(std::string(buf), "line " + std::to_string(i) + std::string(i % 97, '-'));
    }
    // Asserts instead of expecting, so a fault stops at the first bad row and does not print
    // thousands.
    for (int i = doc.m_nLines - 1; i >= 0; --i) {
        ASSERT_EQ(doc.ReadLine(buf, Row(i)), 1);
        ASSERT_EQ(std::string(buf), "line " + std::to_string(i) + std::string(i % 97, '-')) << i;
    }
}

TEST_F(Index, OpeningASecondFileDropsTheFirst)
{
    CDoc doc(m_host);
    std::string first = Write("a.txt", "one\r\ntwo\r\n");
    ASSERT_TRUE(doc.OnOpenDocument(first.c_str()));
    char buf[kLineBuffer];
    // Reading a row is what opens m_fp. Without it the check for null after the second opening
    // would prove nothing.
    doc.ReadLine(buf, Row(1));
    ASSERT_NE(doc.m_fp, nullptr);
    ASSERT_TRUE(doc.OnOpenDocument(Write("b.txt", "x\n").c_str()));
    EXPECT_EQ(doc.m_fp, nullptr);
    EXPECT_EQ(doc.GetPathName(), Path("b.txt"));
    EXPECT_EQ(DocLines(doc), std::vector<std::string>{"x"});
    // The first file is no longer held open.
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        // With an error_code a link that cannot be read gives an empty path, which differs from
        // first, instead of throwing.
        std::error_code ec;
        EXPECT_NE(std::filesystem::read_symlink(fd.path(), ec).string(), first);
    }
}

TEST_F(Index, FilesThatAreNoTextFileLeaveTheDocumentAsItWas)
{
    CDoc doc(m_host);
    ASSERT_TRUE(doc.OnOpenDocument(Write("a.txt", "kept\r\n").c_str()));
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(Path("dir").c_str(), 0700), 0);
    // OnOpenDocument refuses these before it lets go of the current file, unlike Open, which
    // leaves the document without one. Each refusal gives one message.
    for (const std::string& bad : {Path("fifo"), Path("dir"), Path("missing")}) {
        EXPECT_FALSE(doc.OnOpenDocument(bad.c_str())) << bad;
        EXPECT_EQ(doc.GetPathName(), Path("a.txt"));
        EXPECT_EQ(DocLines(doc), std::vector<std::string>{"kept"});
    }
    EXPECT_EQ(m_host.errors.size(), 3u);
}

TEST_F(Index, AFileCutShorterReadsAsEmptyLinesAndOneGoneFromItsNameAsIndexed)
{
    std::string path = Write("f.txt", "abc\r\ndef\r\nghi\r\n");
    CDoc doc(m_host);
    ASSERT_TRUE(doc.OnOpenDocument(path.c_str()));
    // Leaves "abc" CR LF "de". The document is not told of the change, so it keeps its three rows:
    // the second reads what is left of it, the third reads as empty.
    ASSERT_EQ(truncate(path.c_str(), 7), 0);
    EXPECT_EQ(DocLines(doc), (std::vector<std::string>{"abc", "de", ""}));

    struct {
        const char* name;
        void (*replace)(const std::string& path);
    } const gone[] = {
        {"deleted", [](const std::string& p) { unlink(p.c_str()); }},
        {"now a folder", [](const std::string& p) { unlink(p.c_str()), mkdir(p.c_str(), 0700); }},
        {"now a FIFO", [](const std::string& p) { unlink(p.c_str()), mkfifo(p.c_str(), 0600); }},
    };
    for (const auto& g : gone) {
        SCOPED_TRACE(g.name);
        CDoc other(m_host);
        std::string p = Write(std::string(g.name) + ".txt", "abc\r\n");
        ASSERT_TRUE(other.OnOpenDocument(p.c_str()));
        // The data of an unlinked file lasts while a descriptor on it is open, so the rows must
        // still come from the file that was indexed, not from whatever now has its name.
        g.replace(p);
        EXPECT_EQ(DocLines(other), std::vector<std::string>{"abc"});
        std::vector<std::string> run;
        EXPECT_EQ(other.ReadLines(run, Row(0), 1), 1);
    }
    EXPECT_TRUE(m_host.errors.empty());
}

// The build's message box runs while the previous file's path is still set:
// whatever it lets through reads and appends nothing, and the failed build
// leaves a document without lines or file.
TEST_F(Index, AFailedBuildServesNothingMeanwhileAndLeavesNoFile)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's own mappings defeat an address-space limit";
#endif
    const std::string before = Write("before.txt", "a\r\n");
    // 1000 lines more than one index step holds, so the build has to ask for a second step and
    // fails there.
    std::string path = Write("f.txt", std::string(kIndexStep + 1000, '\n'));
    // In a fresh child (no memory left free by earlier tests) whose address
    // space has no room for a second index step.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The address-space limit holds for a whole process and, with the hard limit lowered too,
    // cannot simply be raised again, so it is set in a child. The limit comes to the present size
    // plus one index step and 512 KiB. The child does its own checks and passes the verdict on as
    // its exit code: 0 for success, 2 if even the first file did not open.
    EXPECT_EXIT(
        {
            // Big blocks always come from fresh mappings, whatever earlier tests left free.
            mallopt(M_MMAP_THRESHOLD, 64 * 1024);
            CDoc doc(m_host);
            if (!doc.OnOpenDocument(before.c_str()))
                std::_Exit(2);
            std::string during;
            m_host.onError = [&](const std::string& text) {
                // An empty result differs from "stale", so the text built here shows whether the
                // read really cleared the buffer.
                char buf[kLineBuffer] = "stale";
                doc.ReadLine(buf, Row(0));
                // The path still names before.txt at this point. An append that got through would
                // change that file, which the child compares with its old bytes at the end.
                during += text + " read \"" + buf + "\" append " + std::to_string(doc.Append("x\r\n")) + ";";
            };
            const long vmKiB = VmSizeKiB();
            rlimit limit{};
            // Two steps of the index and some slack, less the first file's
            // index, which goes first: room for the read chunk and one step.
            const long indexKiB = kIndexStepBytes / 1024;
            limit.rlim_cur = limit.rlim_max = (vmKiB + 2 * indexKiB + 512 - indexKiB) * 1024;
            setrlimit(RLIMIT_AS, &limit);
            bool opened = doc.OnOpenDocument(path.c_str());
            char buf[kLineBuffer] = "stale";
            bool empty = doc.m_nLines == 0 && !doc.m_pLineTop && doc.GetPathName().empty()
                         && doc.ReadLine(buf, Row(0)) == 1 && buf[0] == 0 && doc.Append("y\r\n") == 0;
            bool untouched = FileContents(before) == "a\r\n";
            std::fprintf(stderr, "opened %d empty %d untouched %d boxes %s\n", opened, empty, untouched,
                         during.c_str());
            std::_Exit(!opened && empty && untouched && during == "メモリが足りません read \"\" append 0;" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Index, ResetAndNewDocumentDropEverything)
{
    CDoc doc(m_host);
    ASSERT_TRUE(doc.OnOpenDocument(Write("f.txt", "a\r\n").c_str()));
    char buf[kLineBuffer];
    // Opens m_fp, so that the check for null below has something to prove.
    doc.ReadLine(buf, Row(0));
    ASSERT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(doc.m_nLines, 0);
    // The index memory itself is given back, not just its row count set to 0.
    EXPECT_EQ(doc.m_nAlloc, 0);
    EXPECT_EQ(doc.m_pLineTop, nullptr);
    EXPECT_EQ(doc.m_fp, nullptr);
    EXPECT_EQ(doc.GetPathName(), "");
    // Without a file ReadLine still returns 1 and an empty text, whereas ReadLines delivers 0
    // rows.
    EXPECT_EQ(doc.ReadLine(buf, Row(0)), 1);
    EXPECT_STREQ(buf, "");
}

}  // namespace
