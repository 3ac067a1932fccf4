// A rotated log opened as one document: its rows, the search and the match
// list agree with a file of the parts' texts written one after another, and
// a rotation while it is open moves the set on under the rows shown.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "document/doc.h"
#include "search/list_worker.h"
#include "search/plain.h"
#include "search/search.h"
#include "tests/document/doc_files.h"
#include "tests/support/recording_host.h"
#include "tests/support/scoped_xdg.h"

namespace {

class FindText : public CSearchHost {
public:
    explicit FindText(std::string find) : m_find(std::move(find)) {}
    int MatchForward(const char* text, int len, int startCol, int* start, int* end) override
    {
        const int p = FindPlainForward(Encoding::Cp932, text, len, startCol, m_find);
        *start = p;
        *end = p + static_cast<int>(m_find.size());
        return p >= 0;
    }
    int MatchBackward(const char* text, int len, int startCol, int* start, int* end) override
    {
        const int p = FindPlainBackward(text, len, startCol, m_find);
        *start = p;
        *end = p + static_cast<int>(m_find.size());
        return p >= 0;
    }
    std::string_view RequiredBytes(bool) override { return m_find; }
    bool Progress(Row) override { return true; }

private:
    std::string m_find;
};

// The rows every forward search from the top finds, one after another.
std::vector<int> SearchRows(CDoc& doc, const std::string& text)
{
    FindText host(text);
    std::vector<int> rows;
    SearchHit hit;
    Row row(0);
    int col = 0;
    while (SearchForward(doc, row, col, host, &hit) == SearchResult::Found) {
        rows.push_back(hit.row.Get());
        row = hit.row;
        col = hit.end;
    }
    return rows;
}

// The rows the match list finds for text.
std::vector<uint32_t> ListRows(CDoc& doc, const std::string& text)
{
    CListWorker worker;
    ListRequest r;
    r.generation = worker.NewGeneration();
    r.file = doc.OpenReader();
    r.query = {FilterMode::Plain, text, true, doc.GetEncoding()};
    r.starts = doc.IndexSlice(Row(0), doc.EndRow());
    r.to = doc.EndRow();
    r.crLineEnds = doc.HasCrLineEnds();
    std::vector<uint32_t> rows;
    QEventLoop loop;
    QObject::connect(&worker, &CListWorker::Found, &loop,
                     [&](int, const QVector<uint32_t>& found, int) { rows.insert(rows.end(), found.begin(), found.end()); });
    QObject::connect(&worker, &CListWorker::Finished, &loop, [&](int, int, int) { loop.quit(); });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    worker.Start(std::move(r));
    loop.exec();
    return rows;
}

class RotatedLogTest : public testing::Test {
protected:
    RotatedLogTest() { CoreApp(); }

    std::string Path(const std::string& name) const { return m_xdg.Path().toStdString() + "/" + name; }
    void Write(const std::string& name, const std::string& text, std::ios::openmode mode = std::ios::trunc) const
    {
        std::ofstream(Path(name), std::ios::binary | std::ios::out | mode) << text;
    }
    void Rename(const std::string& from, const std::string& to) const
    {
        ASSERT_EQ(std::rename(Path(from).c_str(), Path(to).c_str()), 0);
    }
    // Compresses the file from with tool ("gzip", "zstd -q", ...) into to, and removes from.
    void Compress(const std::string& tool, const std::string& from, const std::string& to) const
    {
        ASSERT_EQ(std::system((tool + " -c '" + Path(from) + "' > '" + Path(to) + "'").c_str()), 0);
        ASSERT_EQ(::unlink(Path(from).c_str()), 0);
    }

    bool OpenSet(CDoc& doc) const
    {
        doc.OpenNextAsRotatedSet();
        return OpenWhole(doc, Path("app.log"));
    }
    // Every row's text and the name of its part.
    static std::vector<std::string> Named(CDoc& doc)
    {
        std::vector<std::string> rows = DocLines(doc);
        for (int i = 0; i < doc.m_nLines; ++i)
            rows[i] = doc.PartNameOfRow(Row(i)) + ": " + rows[i];
        return rows;
    }

    ScopedXdg m_xdg;
    RecordingDocHost m_host;
};

// Parts of many lines, compressed and plain, one of CR LF lines and one
// without its last line end, against one file of their texts with that line
// end put in.
TEST_F(RotatedLogTest, ReadsSearchesAndListsThePartsAsTheirTextOneAfterAnother)
{
    std::string texts[4];
    for (int part = 0; part < 4; ++part)
        for (int i = 0; i < 3000; ++i)
            texts[part] += "part " + std::to_string(part) + " line " + std::to_string(i) + (i % 97 ? " ok" : " ERROR")
                           + (part == 2 ? "\r\n" : "\n");
    texts[1] += "the last line of part 1 without its line end";
    const char* names[] = {"app.log.3", "app.log.2", "app.log.1", "app.log"};
    std::string whole;
    for (int part = 0; part < 4; ++part) {
        Write(names[part], texts[part]);
        whole += texts[part] + (part == 1 ? "\n" : "");
    }
    Compress("gzip", "app.log.3", "app.log.3.gz");
    Compress("zstd -q", "app.log.2", "app.log.2.zst");
    Compress("xz", "app.log.1", "app.log.1.xz");
    Write("whole.log", whole);
    // Not parts of it: a link, and a name of another log.
    ASSERT_EQ(::symlink(Path("app.log.1.xz").c_str(), Path("app.log.4").c_str()), 0);
    Write("app.log.bak", "not a part\n");

    CDoc set(m_host);
    ASSERT_TRUE(OpenSet(set));
    CDoc plain;
    ASSERT_TRUE(OpenWhole(plain, Path("whole.log")));
    EXPECT_TRUE(set.IsRotatedSet());
    EXPECT_EQ(set.SetParts(), 4u);
    EXPECT_EQ(DocLines(set), DocLines(plain));
    EXPECT_EQ(DocOffsets(set), DocOffsets(plain));
    EXPECT_EQ(SearchRows(set, "ERROR"), SearchRows(plain, "ERROR"));
    EXPECT_EQ(SearchRows(set, "ERROR").size(), 4u * 31);
    EXPECT_EQ(ListRows(set, "ERROR"), ListRows(plain, "ERROR"));

    // A part's last line without its line end ends there.
    const int tail = set.LineAt(int64_t(texts[0].size() + texts[1].size()) - 1).Get();
    char row[kLineBuffer];
    set.ReadLine(row, Row(tail));
    EXPECT_STREQ(row, "the last line of part 1 without its line end");
    set.ReadLine(row, Row(tail + 1));
    EXPECT_STREQ(row, "part 2 line 0 ERROR");
    EXPECT_EQ(set.PartNameOfRow(Row(0)), "app.log.3.gz");
    EXPECT_EQ(set.PartNameOfRow(Row(tail)), "app.log.2.zst");
    EXPECT_EQ(set.PartNameOfRow(Row(tail + 1)), "app.log.1.xz");
    EXPECT_EQ(set.PartNameOfRow(set.EndRow() - 1), "app.log");
    ASSERT_EQ(m_host.notices.size(), 1u);
    EXPECT_NE(m_host.notices[0].find("app.log.4 (リンク)"), std::string::npos) << m_host.notices[0];

    // The set is read, never written.
    EXPECT_EQ(set.Append("appended\n"), 0);
    EXPECT_EQ(FileContents(Path("app.log")), texts[3]);
}

// Each way of rotating while the set is open: the rows shown stay, with what
// the old live file got last, under the names their files have now, and the
// new live file's rows follow them.
TEST_F(RotatedLogTest, ARotationWhileOpenKeepsTheRowsShownAndFollowsTheNewLiveFile)
{
    enum class Way { Rename, DelayCompress, CopyTruncate, Truncate };
    for (const Way way : {Way::Rename, Way::DelayCompress, Way::CopyTruncate, Way::Truncate}) {
        SCOPED_TRACE(static_cast<int>(way));
        for (const char* name : {"app.log", "app.log.1", "app.log.2", "app.log.2.gz", "app.log.3.gz"})
            ::unlink(Path(name).c_str());
        Write("app.log.2", "oldest\n");
        Compress("gzip", "app.log.2", "app.log.2.gz");
        Write("app.log.1", "old 1\nold 2\n");
        Write("app.log", "live 1\nlive 2 without its end");
        CDoc doc(m_host);
        ASSERT_TRUE(OpenSet(doc));
        ASSERT_EQ(Named(doc), (std::vector<std::string>{"app.log.2.gz: oldest", "app.log.1: old 1", "app.log.1: old 2",
                                                        "app.log: live 1", "app.log: live 2 without its end"}));

        std::vector<std::string> want;
        if (way != Way::Truncate)
            Rename("app.log.2.gz", "app.log.3.gz");
        switch (way) {
        case Way::Rename:
            Rename("app.log.1", "app.log.2");
            Rename("app.log", "app.log.1");
            Write("app.log.1", ", the end", std::ios::app);  // the writer still holds it
            Write("app.log", "new 1\n");
            want = {"app.log.3.gz: oldest", "app.log.2: old 1", "app.log.2: old 2", "app.log.1: live 1",
                    "app.log.1: live 2 without its end, the end", "app.log: new 1"};
            break;
        case Way::DelayCompress:
            Compress("gzip", "app.log.1", "app.log.2.gz");
            Rename("app.log", "app.log.1");
            Write("app.log", "new 1\n");
            want = {"app.log.3.gz: oldest", "app.log.2.gz: old 1", "app.log.2.gz: old 2", "app.log.1: live 1",
                    "app.log.1: live 2 without its end", "app.log: new 1"};
            break;
        case Way::CopyTruncate:
            Rename("app.log.1", "app.log.2");
            Write("app.log.1", FileContents(Path("app.log")));
            ASSERT_EQ(::truncate(Path("app.log").c_str(), 0), 0);
            Write("app.log", "new 1\n", std::ios::app);
            want = {"app.log.3.gz: oldest", "app.log.2: old 1", "app.log.2: old 2", "app.log.1: live 1",
                    "app.log.1: live 2 without its end", "app.log: new 1"};
            break;
        case Way::Truncate:
            ASSERT_EQ(::truncate(Path("app.log").c_str(), 0), 0);
            Write("app.log", "new 1\n", std::ios::app);
            want = {"app.log.2.gz: oldest", "app.log.1: old 1", "app.log.1: old 2", "app.log: new 1"};
            break;
        }
        doc.OnFileChanged();
        EXPECT_EQ(Named(doc), want);
        // Growth of the new live file comes after it.
        Write("app.log", "new 2\n", std::ios::app);
        doc.OnFileChanged();
        want.push_back("app.log: new 2");
        EXPECT_EQ(Named(doc), want);
        EXPECT_EQ(SearchRows(doc, "new").size(), 2u);
    }
}

}  // namespace
