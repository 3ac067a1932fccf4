// Appends that cannot be carried out: the file keeps whole lines only, the
// index matches it, and nothing refused is written twice or left pending.
#include <malloc.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "doc_files.h"

namespace {

using AppendFailure = DocFiles;

std::string NumberedLine(int i)
{
    char line[128];
    std::snprintf(line, sizeof line, "%05d %s\r\n", i, std::string(92, 'x').c_str());
    return line;
}

// The file, the index and the pending text agree with the lines written.
void ExpectMatches(CDoc& doc, const std::string& path, const std::string& written)
{
    EXPECT_EQ(FileContents(path), written);
    EXPECT_EQ(doc.LineOffset(Row(doc.m_nLines)), static_cast<int64_t>(written.size()));
    EXPECT_EQ(doc.m_nAppend, 0);
}

TEST_F(AppendFailure, TooLongTextIsRefusedWithoutChange)
{
    std::string path = Write("log.txt", "");
    CDoc doc(m_host);
    ASSERT_TRUE(doc.OnOpenDocument(path.c_str()));
    ASSERT_EQ(doc.Append("ab"), 1);
    EXPECT_EQ(doc.Append(std::string(4 << 20, 'x').c_str()), 0);
    EXPECT_EQ(doc.Append(std::string(8190, 'x').c_str()), 0);
    ASSERT_EQ(m_host.errors.size(), 2u);
    EXPECT_EQ(m_host.errors[1], "Append() の引数が長すぎます");
    EXPECT_EQ(doc.m_nAppend, 2);
    ASSERT_EQ(doc.Append("c\r\n"), 1);
    EXPECT_EQ(DocLines(doc), std::vector<std::string>{"abc"});
    ExpectMatches(doc, path, "abc\r\n");
}

// The index is full and has no room for a step more: the append is refused
// as out of memory, the file and the index as they were.
TEST_F(AppendFailure, AnAppendTheIndexCannotGrowForIsRefusedAsOutOfMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's own mappings defeat an address-space limit";
#endif
    const std::string text(kIndexStep - 1, '\n');
    const std::string path = Write("log.txt", text);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Big blocks always come from fresh mappings, whatever earlier tests left free.
            mallopt(M_MMAP_THRESHOLD, 64 * 1024);
            CDoc doc(m_host);
            if (!OpenWhole(doc, path) || doc.m_nLines != kIndexStep - 1 || doc.m_nAlloc != kIndexStep)
                std::_Exit(2);
            std::string boxes;
            m_host.onError = [&](const std::string& text) { boxes += text + ";"; };
            // No room for another step of the index.
            rlimit limit{};
            limit.rlim_cur = limit.rlim_max = (VmSizeKiB() + 1024) * 1024;
            setrlimit(RLIMIT_AS, &limit);
            const int appended = doc.Append("b\r\n");
            struct stat st {};
            const bool untouched = ::stat(path.c_str(), &st) == 0 && st.st_size == kIndexStep - 1;
            const bool same = doc.m_nAlloc == kIndexStep && doc.m_nLines == kIndexStep - 1 && doc.m_nAppend == 0
                              && doc.LineOffset(Row(doc.m_nLines)) == kIndexStep - 1;
            std::fprintf(stderr, "appended %d untouched %d same %d boxes %s\n", appended, untouched, same,
                         boxes.c_str());
            std::_Exit(appended == 0 && untouched && same && boxes == "メモリが足りません;" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Runs body as a user that file permissions apply to; as root, in a child
// process that has given up root.
template <class Body>
void AsOrdinaryUser(Body body)
{
    if (geteuid() != 0) {
        body("/tmp");
        return;
    }
    EXPECT_EXIT(
        {
            if (setgid(65534) != 0 || setuid(65534) != 0)
                std::_Exit(2);
            char dir[] = "/tmp/zabo-doc-XXXXXX";
            if (!mkdtemp(dir))
                std::_Exit(3);
            setenv("XDG_CONFIG_HOME", dir, 1);
            body(dir);
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(AppendFailure, ReadOnlyFileIsShownButNotWritten)
{
    RecordingDocHost* host = &m_host;
    AsOrdinaryUser([host](const std::string& dir) {
        std::string path = dir + "/ro-" + std::to_string(getpid()) + ".txt";
        std::ofstream(path, std::ios::binary) << "old\r\n";
        {
            CDoc doc(*host);
            ASSERT_TRUE(doc.OnOpenDocument(path.c_str()));
            ASSERT_EQ(doc.Append("a\r\n"), 1);
            ASSERT_EQ(chmod(path.c_str(), 0444), 0);
            // Opened again, the file is read through a read-only stream.
            ASSERT_TRUE(doc.OnOpenDocument(path.c_str()));
            EXPECT_EQ(DocLines(doc), (std::vector<std::string>{"old", "a"}));
            // Refused with the result alone: a client that calls again raises no box.
            EXPECT_EQ(doc.Append("b\r\n"), 0);
            EXPECT_EQ(doc.Append("b\r\n"), 0);
            EXPECT_TRUE(host->errors.empty()) << host->errors[0];
            ExpectMatches(doc, path, "old\r\na\r\n");
            // Writable again: the refused line was not kept, so it goes in once.
            ASSERT_EQ(chmod(path.c_str(), 0644), 0);
            ASSERT_TRUE(doc.OnOpenDocument(path.c_str()));
            ASSERT_EQ(doc.Append("b\r\n"), 1);
            ExpectMatches(doc, path, "old\r\na\r\nb\r\n");
        }
        unlink(path.c_str());
    });
}

class FullDisk : public DocFiles {
protected:
    void SetUp() override
    {
        m_disk = Path("disk");
        mkdir(m_disk.c_str(), 0700);
        if (mount("tmpfs", m_disk.c_str(), "tmpfs", 0, "size=64k") != 0)
            GTEST_SKIP() << "no size-limited tmpfs here (mount: " << std::strerror(errno) << ")";
        m_mounted = true;
    }
    void TearDown() override
    {
        if (m_mounted)
            umount2(m_disk.c_str(), MNT_DETACH);
    }
    std::string m_disk;
    bool m_mounted = false;
};

TEST_F(FullDisk, WriteThatDoesNotFitIsTakenBackWhole)
{
    std::string path = m_disk + "/log.txt";
    std::string filler = m_disk + "/filler";
    std::FILE* f = std::fopen(filler.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(std::string(40000, 'f').c_str(), f);
    std::fclose(f);
    std::fclose(std::fopen(path.c_str(), "w"));

    CDoc doc(m_host);
    ASSERT_TRUE(doc.OnOpenDocument(path.c_str()));
    std::string written;
    int i = 0;
    for (; i < 1000; ++i) {
        // A half line first, so a failing call also has pending text to keep.
        std::string line = NumberedLine(i);
        ASSERT_EQ(doc.Append(line.substr(0, 10).c_str()), 1);
        if (!doc.Append(line.substr(10).c_str()))
            break;
        written += line;
    }
    ASSERT_LT(i, 1000) << "the disk never filled";
    ASSERT_EQ(m_host.errors.size(), 1u);
    EXPECT_EQ(m_host.errors[0], "fwrite error");
    EXPECT_EQ(FileContents(path), written);
    EXPECT_EQ(doc.LineOffset(Row(doc.m_nLines)), static_cast<int64_t>(written.size()));
    EXPECT_EQ(doc.m_nLines, i);
    EXPECT_EQ(doc.m_nAppend, 10);  // the earlier half line waits; the refused rest does not

    // With room again, the rest of the line goes in once.
    unlink(filler.c_str());
    std::string line = NumberedLine(i);
    ASSERT_EQ(doc.Append(line.substr(10).c_str()), 1);
    written += line;
    ExpectMatches(doc, path, written);
    std::vector<std::string> lines = DocLines(doc);
    ASSERT_EQ(lines.size(), static_cast<size_t>(i + 1));
    EXPECT_EQ(lines.back() + "\r\n", line);
}

}  // namespace
