// A compressed file opened as a document against the same text stored
// plain: for every format and every kind of text, the same rows, the same
// hits of the search in both directions and the same lines in the match
// list in every mode; and a damaged file shows its text up to the fault
// and says where it is.
#include <gtest/gtest.h>

#include "document/doc.h"
#include "tests/compress/compress_fixtures.h"
#include "tests/document/doc_files.h"
#include "tests/matchlist/list_all.h"
#include "tests/search/find_host.h"
#include "tests/support/scoped_xdg.h"

void PrintTo(const FormatCase& format, std::ostream* os) { *os << format.name; }

namespace {

// Enough text for the pass to hand several chunks, and lines of every kind.
constexpr size_t kTextBytes = 1300000;

struct TextCase {
    const char* name;
    std::string text;
};

const std::vector<TextCase>& Texts()
{
    static const std::vector<TextCase> texts = {
        {"short lines", LogText(kTextBytes)},
        {"long lines", LongLines(kTextBytes)},
        {"CR LF", LogText(kTextBytes, "\r\n")},
        {"Shift_JIS and UTF-8", JapaneseText(kTextBytes)},
        {"no final line end", LogText(kTextBytes, "\n", false)},
        {"empty", ""},
    };
    return texts;
}

// Plain texts and (with a leading '/') patterns that each text has.
const char* const kFinds[] = {"login", "!#", "\x83\x8D\x83\x4F", "/id=[0-9]+5 ", "/[0-9]+ user$"};
const FilterQuery kQueries[] = {
    {FilterMode::Plain, "login"},
    {FilterMode::Plain, "MISS", false},
    {FilterMode::Pattern, "id=[0-9]+5 "},
    {FilterMode::Pcre2, "(miss|retry) user$"},
    {FilterMode::Pcre2, "^\\S{20}[A-Z]"},
};

// The hits of repeated searches that step from one to the next, forward
// from the start and backward from the end, 200 at most each way.
std::vector<std::string> Hits(CDoc& doc, const char* find)
{
    std::vector<std::string> hits;
    FindHost host(find);
    auto note = [&](SearchResult r, const SearchHit& h) {
        if (r == SearchResult::Found)
            hits.push_back(std::to_string(h.row.Get()) + ":" + std::to_string(h.start) + "-" +
                           std::to_string(h.end));
        return r == SearchResult::Found;
    };
    SearchHit hit;
    Row row(0);
    int col = 0;
    for (int n = 0; n < 200 && note(SearchForward(doc, row, col, host, &hit), hit); ++n) {
        row = hit.row;
        col = hit.start + 1;
    }
    if (!host.Backward())
        return hits;
    row = doc.EndRow();
    col = kFromLineEnd;
    for (int n = 0; n < 200 && note(SearchBackward(doc, row, col, host, &hit), hit); ++n) {
        row = hit.start > 0 ? hit.row : hit.row - 1;
        col = hit.start > 0 ? hit.start - 1 : kFromLineEnd;
    }
    return hits;
}

// The rows the match list lists for query over the whole document.
std::vector<uint32_t> Listed(CListWorker& worker, CDoc& doc, FilterQuery query)
{
    query.encoding = doc.GetEncoding();
    ScanEnd end = ScanEnd::Failed;
    std::vector<uint32_t> rows = ListAll(worker, doc, std::move(query), &end);
    EXPECT_EQ(end, ScanEnd::Done);
    return rows;
}

// The continuation marks and line numbers of every row.
std::vector<int> LinesOfRows(const CDoc& doc)
{
    std::vector<int> lines;
    for (int row = 0; row <= doc.m_nLines; ++row)
        lines.push_back(doc.LineOfRow(Row(row)).Get());
    return lines;
}

class CompressedTextTest : public DocFiles, public testing::WithParamInterface<FormatCase> {};

TEST_P(CompressedTextTest, ReadsSearchesAndListsAsTheSameTextStoredPlain)
{
    const FormatCase& format = GetParam();
    CListWorker worker;
    for (const TextCase& text : Texts()) {
        SCOPED_TRACE(text.name);
        // Named as nothing compressed: the bytes decide.
        const std::string plainPath = Write("plain.txt", text.text);
        const std::string packedPath = Write("packed.txt", format.compress(text.text));
        // The rows read as they come, as the view paints them: those of the
        // first chunk while the pass still runs.
        RecordingDocHost shown;
        shown.readRows = true;
        CDoc plain(m_host), packed(shown);
        ASSERT_TRUE(OpenWhole(plain, plainPath));
        ASSERT_TRUE(OpenWhole(packed, packedPath));
        std::vector<std::string> rowsAsTheyCame;
        for (const auto& batch : shown.appended)
            rowsAsTheyCame.insert(rowsAsTheyCame.end(), batch.texts.begin(), batch.texts.end());
        EXPECT_TRUE(rowsAsTheyCame == DocLines(plain));
        EXPECT_EQ(shown.appended.size() > 1, text.text.size() > (1u << 20)) << "the first chunk's rows come first";
        EXPECT_TRUE(shown.errors.empty());
        ASSERT_FALSE(shown.tips.empty());
        EXPECT_NE(shown.tips.back().find(std::string("圧縮形式: ") + CompressionName(format.format)), std::string::npos)
            << shown.tips.back();
        EXPECT_EQ(packed.GetCompression(), format.format);
        EXPECT_FALSE(packed.IsFollowing());
        EXPECT_EQ(packed.TitleNote(), std::string(" (") + CompressionName(format.format) + " 圧縮)");
        ASSERT_EQ(DocOffsets(packed), DocOffsets(plain));
        EXPECT_EQ(LinesOfRows(packed), LinesOfRows(plain));
        EXPECT_EQ(packed.GetEncoding(), plain.GetEncoding());
        EXPECT_EQ(packed.HasCrLineEnds(), plain.HasCrLineEnds());
        EXPECT_EQ(packed.IndexedEnd(), plain.IndexedEnd());
        EXPECT_TRUE(DocLines(packed) == DocLines(plain));
        size_t found = 0;
        for (const char* find : kFinds) {
            SCOPED_TRACE(find);
            const std::vector<std::string> hits = Hits(plain, find);
            EXPECT_EQ(Hits(packed, find), hits);
            found += hits.size();
        }
        for (const FilterQuery& query : kQueries) {
            SCOPED_TRACE(query.text);
            const std::vector<uint32_t> rows = Listed(worker, plain, query);
            EXPECT_EQ(Listed(worker, packed, query), rows);
            found += rows.size();
        }
        EXPECT_EQ(found > 0, !text.text.empty()) << "the finds find nothing to compare";
    }
    EXPECT_TRUE(m_host.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, CompressedTextTest, testing::ValuesIn(EveryFormat()), CaseName);

class CompressedFileTest : public DocFiles {};

// Opened again, the file is read anew, as whatever its bytes are then;
// until then the file that replaced it under its name (as compressing tools
// and log rotation replace files) does not show.
TEST_F(CompressedFileTest, IsReadAnewWhenOpenedAgainAndNotFollowedMeanwhile)
{
    const std::string first = LogText(kTextBytes), second = LogText(kTextBytes / 2, "\r\n");
    const std::string path = Write("app.log.1.gz", Gzip(first));
    CDoc doc(m_host);
    ASSERT_TRUE(OpenWhole(doc, path));
    std::vector<std::string> shown = DocLines(doc);
    for (const auto& [bytes, format] : {std::pair{Zstd(second), Compression::Zstd}, std::pair{second, Compression::None}}) {
        ASSERT_EQ(std::rename(Write("new", bytes).c_str(), path.c_str()), 0);
        QCoreApplication::processEvents();
        EXPECT_TRUE(DocLines(doc) == shown);
        ASSERT_TRUE(doc.OnReopenDocument());
        ASSERT_TRUE(doc.WaitForIndex());
        EXPECT_EQ(doc.GetCompression(), format);
        CDoc plain(m_host);
        ASSERT_TRUE(OpenWhole(plain, Write("plain.txt", second)));
        shown = DocLines(doc);
        EXPECT_TRUE(shown == DocLines(plain));
        EXPECT_EQ(doc.IsFollowing(), format == Compression::None);
    }
    EXPECT_TRUE(m_host.errors.empty());
}

// Bookmarks know the compressed file as they know any file, by its bytes.
TEST_F(CompressedFileTest, KeepsItsBookmarks)
{
    ScopedXdg xdg;
    const std::string path = Write("app.log.3.xz", Xz(LogText(kTextBytes), 250000));
    {
        CDoc doc(m_host);
        ASSERT_TRUE(OpenWhole(doc, path));
        ASSERT_TRUE(doc.ToggleBookmark(Line(12000)));
        doc.SaveBookmarks();
    }
    CDoc again(m_host);
    ASSERT_TRUE(OpenWhole(again, path));
    EXPECT_TRUE(again.Bookmarks().IsSet(12000));
    EXPECT_EQ(again.Bookmarks().Count(), 1);
    EXPECT_TRUE(m_host.errors.empty());
}

class DamagedFileTest : public DocFiles {};

// A file cut short and one with bytes changed in the middle, of each
// format: the text up to the fault shows as a plain file of it would, and
// the user is told what broke off where.
TEST_F(DamagedFileTest, ShowsTheTextUpToTheFaultAndSaysWhere)
{
    const std::string text = LogText(kTextBytes);
    for (const FormatCase& format : EveryFormat()) {
        const std::string whole = format.compress(text);
        std::string corrupt = whole;
        for (size_t i = whole.size() * 7 / 10; i < whole.size() * 7 / 10 + 16; ++i)
            corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
        for (const auto& [damaged, message] : {std::pair{whole.substr(0, whole.size() * 6 / 10), "途中で終わっています"},
                                               std::pair{corrupt, "途中で壊れています"}}) {
            SCOPED_TRACE(std::string(format.name) + " " + message);
            m_host.errors.clear();
            CDoc packed(m_host);
            ASSERT_TRUE(OpenWhole(packed, Write("damaged", damaged)));
            ASSERT_EQ(m_host.errors.size(), 1u);
            EXPECT_NE(m_host.errors[0].find(std::string("圧縮ファイルが") + message + " (オフセット "),
                      std::string::npos)
                << m_host.errors[0];
            // What the pass gave: a corrupt deflate stream may give bytes
            // of its own before its check fails.
            const int64_t shown = packed.IndexedEnd();
            std::string given(static_cast<size_t>(shown), '\0');
            ASSERT_EQ(packed.OpenReader()->Read(given.data(), 0, shown), shown);
            // (One bzip2 block cut short gives nothing: its text comes whole or not at all.)
            const size_t before = std::min(given.size(), text.size() / 3);
            EXPECT_TRUE(given.substr(0, before) == text.substr(0, before));
            CDoc plain(m_host);
            ASSERT_TRUE(OpenWhole(plain, Write("given", given)));
            EXPECT_EQ(DocOffsets(packed), DocOffsets(plain));
            EXPECT_TRUE(DocLines(packed) == DocLines(plain));
        }
    }
}

}  // namespace
