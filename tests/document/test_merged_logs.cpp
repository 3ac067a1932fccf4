// Several logs merged by time as one document: the rows against a merge
// written out by hand (equal stamps, rows without a stamp, a file out of
// order), the text read through the merged reader, growth of each file,
// and the files that cannot be merged.
#include <algorithm>
#include <fstream>

#include "doc_files.h"
#include "document/file_reader.h"
#include "document/merged_logs.h"
#include "tests/compress/compress_fixtures.h"
#include "tests/support/test_files.h"

namespace {

class MergedLogs : public DocFiles {
protected:
    MergedLogs()
    {
        CoreApp();
        m_doc = std::make_unique<CDoc>(m_host);
        m_paths = {Write("app.log", "2026-12-01 10:00:00.000 a1\n"
                                    "2026-12-01 10:00:02.000 a2 ERROR\n"
                                    "\tat a2 trace\n"
                                    "2026-12-01 10:00:02.000 a3\n"),
                   Write("db.log", "header of db\n"
                                   "2026-12-01 10:00:01.000 b1\n"
                                   "2026-12-01 10:00:02.000 b2\r\n"),
                   Write("web.log", "2026-12-01T10:00:03 c1\n"
                                    "2026-12-01T10:00:00.500 c2\n"
                                    "2026-12-01T10:00:04 c3\n")};
    }
    void Add(int file, const std::string& text)
    {
        std::ofstream(m_paths[file], std::ios::app | std::ios::binary) << text;
        m_doc->Merged()->Input(file).OnFileChanged();
    }
    std::vector<int> Files() const
    {
        std::vector<int> files;
        for (int row = 0; row < m_doc->m_nLines; ++row)
            files.push_back(m_doc->Merged()->At(Row(row)).file);
        return files;
    }
    // The lines of the files, all told.
    static int Lines(const std::vector<std::string>& paths)
    {
        int lines = 0;
        for (const std::string& path : paths)
            lines += static_cast<int>(std::ranges::count(FileContents(path), '\n'));
        return lines;
    }
    std::string WholeText() const
    {
        const std::unique_ptr<CFileReader> reader = m_doc->OpenReader();
        std::string text(m_doc->IndexedEnd() + 10, '\0');
        const int64_t got = reader ? reader->Read(text.data(), 0, static_cast<int64_t>(text.size())) : -1;
        text.resize(std::max<int64_t>(got, 0));
        return text;
    }

    std::unique_ptr<CDoc> m_doc;
    std::vector<std::string> m_paths;
};

TEST_F(MergedLogs, RecordsInTimeOrderAsMergedByHandAndAfterEachFileGrows)
{
    ASSERT_TRUE(m_doc->OpenMerged(m_paths));
    EXPECT_TRUE(m_host.errors.empty());
    EXPECT_EQ(m_doc->GetPathName(), Path("app.log + db.log + web.log"));
    // Rows before any stamp come first; equal stamps keep the files' order;
    // a trace stays under its error; a file out of order stays so.
    const std::vector<std::string> merged = {
        "header of db", "2026-12-01 10:00:00.000 a1", "2026-12-01 10:00:01.000 b1", "2026-12-01 10:00:02.000 a2 ERROR",
        "\tat a2 trace", "2026-12-01 10:00:02.000 a3", "2026-12-01 10:00:02.000 b2", "2026-12-01T10:00:03 c1",
        "2026-12-01T10:00:00.500 c2", "2026-12-01T10:00:04 c3"};
    EXPECT_EQ(DocLines(*m_doc), merged);
    EXPECT_EQ(Files(), (std::vector<int>{1, 0, 1, 0, 0, 0, 1, 2, 2, 2}));
    EXPECT_EQ(m_doc->CountLines(), 10);
    EXPECT_EQ(m_host.appended.back().count, 10);
    // Each file's stamps in its own format; the trace row has none.
    EXPECT_EQ(m_doc->RowStamp(Row(7)) - m_doc->RowStamp(Row(5)), 1000000);
    EXPECT_EQ(m_doc->RowStamp(Row(4)), kNoStamp);
    EXPECT_EQ(m_doc->FindRowAtTime(m_doc->RowStamp(Row(2))).row, 2);

    // The merged text is the files' rows, line ends and all, from any
    // offset and from a reader of another.
    std::string text;
    for (const std::string& row : merged)
        text += row + (row == "2026-12-01 10:00:02.000 b2" ? "\r\n" : "\n");
    EXPECT_EQ(WholeText(), text);
    const std::unique_ptr<CFileReader> clone = m_doc->OpenReader()->Clone();
    char middle[20] = {};
    ASSERT_EQ(clone->Read(middle, m_doc->LineOffset(Row(4)) + 1, 19), 19);
    EXPECT_EQ(std::string(middle), "at a2 trace\n2026-12");

    // New rows merge in at their time after the last; rows without a stamp
    // continue their file's last record at once; a last line waits for its
    // end; an older record still goes to the end, and the user is told.
    Add(0, "\tat more of a3\n2026-12-01 10:00:05.000 a4\n");
    Add(1, "2026-12-01 10:00:05.000 b3\n2026-12-01 10:00:06.000 b4");
    EXPECT_TRUE(m_host.notices.empty());
    Add(2, "2026-12-01T10:00:04.500 c4\n");
    EXPECT_EQ(m_host.notices.size(), 1u);
    Add(1, "\n");
    std::vector<std::string> grown = merged;
    for (const char* row : {"\tat more of a3", "2026-12-01 10:00:05.000 a4", "2026-12-01 10:00:05.000 b3",
                            "2026-12-01T10:00:04.500 c4", "2026-12-01 10:00:06.000 b4"})
        grown.emplace_back(row);
    EXPECT_EQ(DocLines(*m_doc), grown);
    EXPECT_EQ(Files(), (std::vector<int>{1, 0, 1, 0, 0, 0, 1, 2, 2, 2, 0, 0, 1, 2, 1}));
    EXPECT_EQ(m_doc->IndexedEnd(), static_cast<int64_t>(WholeText().size()));

    // A file cut shorter has the whole merge made again.
    WriteFile(m_paths[2], "2026-12-01T09:00:00 c0\n");
    m_doc->Merged()->Input(2).OnFileChanged();
    EXPECT_EQ(m_host.updates.back().update, DocUpdate::Reindexed);
    EXPECT_EQ(DocLines(*m_doc)[0], "header of db");
    EXPECT_EQ(DocLines(*m_doc)[1], "2026-12-01T09:00:00 c0");
    EXPECT_EQ(m_doc->m_nLines, 12);
}

TEST_F(MergedLogs, CompressedFilesMergeAsTheTextTheyHold)
{
    // Each format for one of the files, the others plain; the large one
    // merges once its pass, which runs off this thread, is done.
    const std::string large = LogText(3 << 20);
    const struct {
        const char* name;
        std::function<std::string(const std::string&)> compress;
        int file;
        std::string text;
    } cases[] = {
        {"app.log.gz", Gzip, 0, FileContents(m_paths[0])},
        {"db.log.zst", Zstd, 1, FileContents(m_paths[1])},
        {"web.log.xz", [](const std::string& t) { return Xz(t); }, 2, FileContents(m_paths[2])},
        {"db.log.bz2", [](const std::string& t) { return Bzip2(t); }, 1, FileContents(m_paths[1])},
        {"big.log.gz", Gzip, 1, large},
    };
    for (const auto& c : cases) {
        std::vector<std::string> paths = m_paths;
        paths[c.file] = Write(std::string("plain-") + c.name, c.text);
        CDoc plain(m_host);
        ASSERT_TRUE(plain.OpenMerged(paths)) << c.name;
        paths[c.file] = Write(c.name, c.compress(c.text));
        m_host.errors.clear();
        CDoc merged(m_host);
        ASSERT_TRUE(merged.OpenMerged(paths)) << c.name;
        EXPECT_TRUE(m_host.errors.empty()) << c.name;
        EXPECT_NE(merged.Merged()->Input(c.file).GetCompression(), Compression::None) << c.name;
        ASSERT_EQ(merged.m_nLines, plain.m_nLines) << c.name;
        EXPECT_EQ(DocLines(merged), DocLines(plain)) << c.name;
    }
}

TEST_F(MergedLogs, EachFileIsReadInItsOwnFormatWhateverTheStoredChoice)
{
    // The choice a single file was last read with is no merge's.
    CDoc(m_host).SetStampChoice({false, StampKind::None});
    ASSERT_TRUE(m_doc->OpenMerged(m_paths));
    EXPECT_EQ(m_doc->m_nLines, 10);
    EXPECT_EQ(m_doc->Merged()->At(Row(1)).file, 0);
}

TEST_F(MergedLogs, StoppedWhileItsFilesOpenLeavesNoDocument)
{
    // The second file large enough to be indexed off this thread.
    std::vector<std::string> paths = m_paths;
    paths[1] = Write("big.log", LogText(3 << 20));
    auto filesOpen = [&](int files) { return m_doc->Merged() && m_doc->Merged()->Files() == files; };
    int asked = 0;
    const struct {
        const char* when;
        std::function<bool()> stop;
    } cases[] = {
        {"at once", [] { return true; }},
        {"while a file is indexed", [&] { return filesOpen(2) && m_doc->Merged()->Input(1).IsIndexing(); }},
        {"while the stamps are read", [&] { return filesOpen(3) && ++asked == 2; }},
    };
    for (const auto& c : cases) {
        m_host.notices.clear();
        m_host.stop = c.stop;
        EXPECT_FALSE(m_doc->OpenMerged(paths)) << c.when;
        EXPECT_TRUE(m_host.errors.empty()) << c.when;
        EXPECT_EQ(m_host.notices, std::vector<std::string>{"時刻での結合を中止しました。"}) << c.when;
        EXPECT_EQ(m_doc->m_nLines, 0) << c.when;
        EXPECT_FALSE(m_doc->Merged()) << c.when;
        EXPECT_TRUE(m_doc->GetPathName().empty()) << c.when;
        EXPECT_EQ(m_host.stoppable, 0) << c.when;
        EXPECT_EQ(m_host.waiting, 0) << c.when;
    }
    // Not asked: the same files merge whole, and only the open may be stopped.
    m_host.stop = {};
    ASSERT_TRUE(m_doc->OpenMerged(paths));
    EXPECT_EQ(m_doc->CountLines(), Lines(paths));
    EXPECT_EQ(m_host.stoppable, 0);
}

TEST_F(MergedLogs, AnOpenAskedWhileTheFilesOpenIsRefused)
{
    // As a client's call that comes while the merge lets messages through.
    const std::string other = Write("other.log", "2026-12-01 11:00:00 other\n");
    std::vector<bool> opened;
    m_host.stop = [&] {
        if (opened.empty())
            opened.push_back(m_doc->Open(other.c_str()));
        return false;
    };
    ASSERT_TRUE(m_doc->OpenMerged(m_paths));
    EXPECT_EQ(opened, std::vector<bool>{false});
    EXPECT_EQ(m_doc->m_nLines, 10);
    EXPECT_EQ(m_doc->GetPathName(), Path("app.log + db.log + web.log"));
}

TEST_F(MergedLogs, FilesThatCannotBeMergedAreNamed)
{
    const std::string plain = Write("notes.txt", "no time here\nnor here\n");
    const struct {
        std::vector<std::string> paths;
        std::string named;
    } cases[] = {
        {{m_paths[0]}, "2 つ以上"},
        {{m_paths[0], plain}, plain + " は時刻で結合できません。\nﾌｧｲﾙの行に時刻の形式が見つかりません。"},
        {{m_paths[0], Write("plain.txt.zst", Zstd("no time\n"))}, "zstd 圧縮の中身の行に時刻の形式が見つかりません。"},
        {{Write("empty.log", ""), m_paths[0]}, "empty.log は時刻で結合できません。\nﾌｧｲﾙが空です。"},
        {{m_paths[0], Write("empty.log.gz", Gzip(""))}, "gzip 圧縮の中身が空です。"},
        {{m_paths[0], Path("missing.log")}, Path("missing.log")},
    };
    for (const auto& c : cases) {
        m_host.errors.clear();
        EXPECT_FALSE(m_doc->OpenMerged(c.paths)) << c.named;
        ASSERT_EQ(m_host.errors.size(), 1u) << c.named;
        EXPECT_NE(m_host.errors[0].find(c.named), std::string::npos) << m_host.errors[0];
        EXPECT_EQ(m_doc->m_nLines, 0);
        EXPECT_FALSE(m_doc->Merged());
        EXPECT_TRUE(m_doc->GetPathName().empty());
    }
}

TEST_F(MergedLogs, LogsWhoseLinesEndInCrAloneReadAsTheirLines)
{
    const std::vector<std::string> paths = {Write("mac-a.log", "2026-12-01 10:00:01 a\r2026-12-01 10:00:03 c\r"),
                                            Write("mac-b.log", "2026-12-01 10:00:02 b\r")};
    ASSERT_TRUE(m_doc->OpenMerged(paths));
    EXPECT_EQ(DocLines(*m_doc), (std::vector<std::string>{"2026-12-01 10:00:01 a", "2026-12-01 10:00:02 b",
                                                          "2026-12-01 10:00:03 c"}));
}

TEST(MergedLogNames, ShortenedForTheGutter)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/var/log/app.log", "app"},
        {"/var/log/syslog", "syslog"},
        {"x/server-access.LOG", "serv…ess"},
        {"notes.txt", "notes"},
        {"/logs/データベース障害記録.log", "デー…録"},
        {".log", ".log"},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(CMergedLogs::ShortenName(path, CMergedLogs::kShortNameColumns), name) << path;
}

}  // namespace
