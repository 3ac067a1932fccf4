// Files that are no ordinary text: every case opens, paints, moves to the
// end, searches both ways, copies everything and appends without a crash, a
// hang, a changed file or a message; what cannot be opened is refused with a
// message that names it, and the file shown before stays.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tests/hardening/bad_file_fixture.h"

using namespace std::string_literals;

namespace {

std::string Repeat(const std::string& piece, int times)
{
    std::string s;
    s.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

struct BadFile {
    const char* name;
    std::string bytes;
    int lines;           // as the document shows them
    std::string needle;  // searched for both ways
};

void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

// 100 000 lines of one byte with a different one at line 54321.
std::string OneByteLines()
{
    std::string s = Repeat("x\r\n", 100000);
    s[54321 * 3] = 'y';
    return s;
}

const BadFile kFiles[] = {
    {"empty", "", 0, "x"},
    {"single byte", "x", 1, "x"},
    {"zero bytes in lines", "a\0b\r\n\0\0\r\nb\0"s, 3, "b"},
    {"line of 1 MB", std::string(1 << 20, 'a') + "needle\r\nafter\r\n", 130, "needle"},
    {"100000 lines of one byte", OneByteLines(), 100000, "y"},
    {"LF only", "one\ntwo\n\nthree one\n", 4, "one"},
    {"CR only", "one\rtwo\r\rthree one", 4, "one"},
    {"mixed line ends", "a\r\nb\nc\rd\r\n\ne", 5, "d"},
    {"lone CR before the end", "abc\r\ndef\r", 2, "ef"},
    {"invalid and truncated Shift_JIS",
     "\x81\r\n\xFD\xFE\xFF\xA0\r\n\x81 mark\r\n\x81\x7F mark\r\n\x82\xA0\x82\r\nmark \x82", 6, "mark"},
};

class BadFiles : public BadFileTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadFiles, EveryOperationWorksAndTheFileKeepsItsBytes)
{
    const BadFile& c = GetParam();
    const std::string path = Write("bad.txt", c.bytes);
    ASSERT_TRUE(OpenFile(path));
    EXPECT_EQ(m_doc.m_nLines, c.lines);
    ExerciseAll(c.needle);
    EXPECT_TRUE(FileContents(path) == c.bytes) << "reading changed the file";
    AppendAndCheck(path);
    ExerciseAll(c.needle);
}

INSTANTIATE_TEST_SUITE_P(Files, BadFiles, ::testing::ValuesIn(kFiles), CaseName);

// A file whose first megabyte ends lines with CR alone, then a long line
// with a lone LF where it is cut into pieces: the LF is text and stays.
TEST_F(BadFileTest, CrFileKeepsTheLfThatEndsAPiece)
{
    const std::string piece = std::string(kMaxLineText - 1, 'a') + "\n";
    ASSERT_TRUE(OpenFile(Write("cr.txt", Repeat(std::string(1023, 'c') + "\r", 1024) + piece + "bb\r")));
    const std::vector<std::string> lines = DocLines(m_doc);
    ASSERT_EQ(lines.size(), 1026u);
    EXPECT_TRUE(lines[1024] == piece);
    EXPECT_EQ(lines[1025], "bb");
}

// Paths that cannot be shown: refused with a message naming the path; the
// file shown before stays, readable and writable.
TEST_F(BadFileTest, PathsThatAreNoReadableFileAreRefusedAndTheShownFileStays)
{
    const std::string kept = Write("kept.txt", "kept line\r\n");
    ASSERT_TRUE(OpenFile(kept));
    ASSERT_EQ(::mkdir(Path("folder").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(Path("loop-b").c_str(), Path("loop-a").c_str()), 0);
    ASSERT_EQ(::symlink(Path("loop-a").c_str(), Path("loop-b").c_str()), 0);
    std::vector<std::string> bad = {Path("folder"), Path("fifo"), Path("loop-a"), Path("missing")};
    const std::string secret = Write("secret.txt", "secret\r\n");
    ASSERT_EQ(::chmod(secret.c_str(), 0), 0);
    if (geteuid() != 0)
        bad.push_back(secret);
    else
        std::printf("[   NOTE   ] running as root: a file without read permission still reads; not checked\n");

    for (const std::string& path : bad) {
        SCOPED_TRACE(path);
        m_messages.boxes.clear();
        EXPECT_FALSE(m_doc.OnOpenDocument(path.c_str()));
        ASSERT_EQ(m_messages.boxes.size(), 1u);
        EXPECT_NE(m_messages.boxes[0].text.find(path), std::string::npos) << m_messages.boxes[0].text;
        EXPECT_EQ(m_messages.boxes[0].type, MB_ICONHAND);
        m_messages.boxes.clear();
        EXPECT_EQ(m_doc.GetPathName(), kept);
        EXPECT_EQ(DocLines(m_doc), std::vector<std::string>{"kept line"});
        ExerciseAll("kept");
    }
    AppendAndCheck(kept);
}

// A read-only file: everything but appending works; an append is refused
// with a message and changes nothing. As root only a read-only mount stops
// writes.
class ReadOnlyFile : public BadFileTest {
protected:
    void SetUp() override
    {
        BadFileTest::SetUp();
        m_dir = Path("ro");
        ASSERT_EQ(::mkdir(m_dir.c_str(), 0700), 0);
        m_path = m_dir + "/log.txt";
        if (geteuid() != 0) {
            std::ofstream(m_path, std::ios::binary) << kText;
            ASSERT_EQ(::chmod(m_path.c_str(), 0444), 0);
            return;
        }
        if (::mount("tmpfs", m_dir.c_str(), "tmpfs", 0, "size=64k") != 0)
            GTEST_SKIP() << "running as root without a mount of our own (" << std::strerror(errno)
                         << "): a read-only file cannot be made";
        m_mounted = true;
        std::ofstream(m_path, std::ios::binary) << kText;
        ASSERT_EQ(::mount(nullptr, m_dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
    }
    void TearDown() override
    {
        if (m_mounted)
            ::umount2(m_dir.c_str(), MNT_DETACH);
        BadFileTest::TearDown();
    }
    static constexpr const char* kText = "first\r\nsecond first\r\n";
    std::string m_dir, m_path;
    bool m_mounted = false;
};

TEST_F(ReadOnlyFile, IsShownAndSearchedButNotAppendedTo)
{
    ASSERT_TRUE(OpenFile(m_path));
    ExerciseAll("first");
    // Refused by the result alone: a client calling again raises no box.
    EXPECT_EQ(m_doc.Append("more\r\n"), 0);
    EXPECT_TRUE(m_messages.boxes.empty());
    EXPECT_EQ(FileContents(m_path), kText);
    EXPECT_EQ(m_doc.m_nLines, 2);
    EXPECT_EQ(m_doc.m_nAppend, 0);
    m_messages.boxes.clear();
    ExerciseAll("first");
}

// Made read-only between two appends: the open stream keeps the write access
// it was opened with, as for any program holding the file, so the lines keep
// coming, each once.
TEST_F(BadFileTest, FileMadeReadOnlyBetweenTwoAppendsTakesTheSecond)
{
    const std::string path = Write("log.txt", "");
    ASSERT_TRUE(OpenFile(path));
    ASSERT_EQ(m_doc.Append("one\r\n"), 1);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    ASSERT_EQ(m_doc.Append("two\r\n"), 1);
    EXPECT_EQ(FileContents(path), "one\r\ntwo\r\n");
    EXPECT_EQ(DocLines(m_doc), (std::vector<std::string>{"one", "two"}));
    ExpectIndexMatchesFile(path);
    EXPECT_TRUE(m_messages.boxes.empty());
}

// The file changes under the open document after its first paint.
struct Change {
    const char* name;
    void (*apply)(const std::string& path, const std::string& dir);
    // What the path holds after the append when it came to name another file
    // (null: the same file, cut shorter), which the document then shows.
    const char* atPath;
};

void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

const Change kChanges[] = {
    {"truncated", [](const std::string& p, const std::string&) { ASSERT_EQ(::truncate(p.c_str(), 19), 0); },
     nullptr},
    {"truncated to nothing", [](const std::string& p, const std::string&) { ASSERT_EQ(::truncate(p.c_str(), 0), 0); },
     nullptr},
    {"replaced",
     [](const std::string& p, const std::string& dir) {
         const std::string fresh = dir + "/fresh.txt";
         std::ofstream(fresh, std::ios::binary) << "new file\r\n";
         ASSERT_EQ(::rename(fresh.c_str(), p.c_str()), 0);
     },
     "new file\r\nappended line\r\n"},
    {"deleted", [](const std::string& p, const std::string&) { ASSERT_EQ(::unlink(p.c_str()), 0); },
     "appended line\r\n"},
    {"renamed away", [](const std::string& p, const std::string&) { ASSERT_EQ(::rename(p.c_str(), (p + ".1").c_str()), 0); },
     "appended line\r\n"},
};

class ChangedWhileOpen : public BadFileTest, public ::testing::WithParamInterface<Change> {};

TEST_P(ChangedWhileOpen, ReadsStayWithinTheFileAndAppendsGoWhereThePathLeads)
{
    const Change& c = GetParam();
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    const std::string path = Write("live.txt", text);
    ASSERT_TRUE(OpenFile(path));
    Paint();
    c.apply(path, m_xdg.Path().toStdString());
    ExerciseAll("line 1");

    ASSERT_EQ(m_doc.Append("appended line\r\n"), 1);
    EXPECT_TRUE(m_messages.boxes.empty());
    char buf[kLineBuffer];
    ASSERT_EQ(m_doc.ReadLine(buf, Row(m_doc.m_nLines - 1)), 1);
    EXPECT_STREQ(buf, "appended line");
    for (int i = 0; i < m_doc.m_nLines; ++i)
        ASSERT_LT(m_doc.LineOffset(Row(i)), m_doc.LineOffset(Row(i + 1))) << "line " << i;
    const std::string now = FileContents(path);
    EXPECT_EQ(m_doc.LineOffset(Row(m_doc.m_nLines)), static_cast<int64_t>(now.size()));
    if (c.atPath) {
        EXPECT_EQ(now, c.atPath) << "the append went elsewhere than the file the path names";
        std::vector<std::string> lines;
        for (size_t at = 0, end; (end = now.find("\r\n", at)) != std::string::npos; at = end + 2)
            lines.push_back(now.substr(at, end - at));
        EXPECT_EQ(DocLines(m_doc), lines) << "the document does not show the file the path names";
    } else {
        ASSERT_GE(now.size(), 15u);
        EXPECT_EQ(now.substr(now.size() - 15), "appended line\r\n");
    }
    // A file moved away keeps what it had.
    if (std::ifstream(path + ".1")) {
        EXPECT_EQ(FileContents(path + ".1"), text);
    }
    ExerciseAll("appended");
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedWhileOpen, ::testing::ValuesIn(kChanges), CaseName);

}  // namespace
