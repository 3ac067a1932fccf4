// The block search against a plain line-by-line loop, the way the search ran
// before it scanned blocks: the same result from every start, in both
// directions, for plain texts and patterns, on files that put matches across
// block ends, at line starts and ends, on second bytes of double-byte
// characters, in lines longer than the longest line text and in a last line
// without its line end.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace std::string_literals;

#include "document/doc.h"
#include "regex/regex.h"
#include "search/block_scan.h"
#include "search/mapped_view.h"
#include "search/pattern.h"
#include "search/plain.h"
#include "search/search.h"
#include "tests/search/find_host.h"
#include "tests/support/recording_host.h"
#include "tests/support/scoped_xdg.h"

namespace {

// Every line read and tested in turn.
// A row with the next row of its line after it, as the loops read it; a
// match is the row's when it begins there.
int ReadRowJoined(CDoc& doc, int row, char* buf, int* rowLen)
{
    doc.ReadLine(buf, Row(row));
    *rowLen = static_cast<int>(std::strlen(buf));
    if (doc.ContinuesLine(Row(row + 1)))
        doc.ReadLine(buf + *rowLen, Row(row + 1));
    return static_cast<int>(std::strlen(buf));
}

SearchHit RowHit(int row, int rowLen, int start, int end)
{
    return end > rowLen ? SearchHit{Row(row), start, end - rowLen, Row(row + 1)} : SearchHit{Row(row), start, end, Row(row)};
}

SearchResult LineLoopForward(CDoc& doc, int line, int col, CSearchHost& host, SearchHit* hit)
{
    char buf[2 * kLineBuffer];
    for (; line < doc.m_nLines; ++line, col = 0) {
        int rowLen = 0;
        const int len = ReadRowJoined(doc, line, buf, &rowLen);
        const int from = std::min(col, rowLen);
        int start = 0, end = 0;
        bool found = host.MatchForward(buf, len, from, &start, &end);
        if (found && len > rowLen && start >= rowLen)
            found = host.MatchForward(buf, rowLen, from, &start, &end) && start < rowLen;
        if (found) {
            *hit = RowHit(line, rowLen, start, end);
            return SearchResult::Found;
        }
    }
    return SearchResult::NotFound;
}

SearchResult LineLoopBackward(CDoc& doc, int line, int col, CSearchHost& host, SearchHit* hit)
{
    char buf[2 * kLineBuffer];
    for (bool first = true; line >= 0; --line, first = false) {
        int rowLen = 0;
        const int len = ReadRowJoined(doc, line, buf, &rowLen);
        const int from = first ? col : rowLen - 1;
        const int last = len > rowLen ? rowLen - 1 : rowLen;
        int start = 0, end = 0;
        if (from >= 0 && host.MatchBackward(buf, len, std::min(from, last), &start, &end)) {
            *hit = RowHit(line, rowLen, start, end);
            return SearchResult::Found;
        }
    }
    return SearchResult::NotFound;
}

// Filler lines of about 100 bytes, then each mark written over the bytes at
// its offset (line ends included).
struct Mark {
    long long at;
    std::string text;
};

std::string MakeFile(const std::string& eol, long long size, const std::vector<Mark>& marks)
{
    std::string file;
    for (int line = 0; static_cast<long long>(file.size()) < size; ++line)
        file += "line " + std::to_string(line) + std::string(90, '.') + eol;
    for (const Mark& m : marks)
        file.replace(m.at, m.text.size(), m.text);
    return file;
}

constexpr long long B = kScanBlock;

struct FileCase {
    const char* name;
    std::string bytes;
};

std::vector<FileCase> Files()
{
    const std::string x(20000, 'x');
    const std::vector<Mark> crlf = {
        {0, "NEEDLE at the first line start"},
        {B - 300, "\r\nx\x83NEEDLE on a second byte, x\x83\x83NEEDLE after a whole character\r\n"},
        {B - 3, "NEEDLE"},            // across the first block end
        {2 * B - 6, "NEEDLE\r\n"},    // ends a line and the block
        {2 * B + 100, "\r\nzero \0NEEDLE\0 bytes, \x82\x82\xA0 and \x82\xA0\r\n\0\r\n"s},
        {3 * B - 2, "\r\nNEEDLE"},    // begins a line and a block
        // Pieces of a long line: across the first piece's end, inside later ones.
        {3 * B + 5000, "\r\n" + x.substr(0, 8186) + "NEEDLE" + x + "NEEDLE" + x + "\r\n"},
        // A row that begins and ends with one, and a next row of its line
        // that begins with one: that one is the next row's.
        {3 * B + 60000, "\r\nNEEDLE" + x.substr(0, 8178) + "NEEDLENEEDLE" + x.substr(0, 100) + "\r\n"},
        {4 * B - 1, "\r\n"},          // a line end split by the block end
    };
    const std::string crlfFile = MakeFile("\r\n", 4 * B + 3000, crlf);
    const std::string lfFile = MakeFile("\n", 2 * B + 1000, {{B - 2, "NEEDLE"}, {B + 10, "\na\rNEEDLE\rb\n"}});
    const std::string crFile = MakeFile("\r", 2 * B, {{B - 3, "NEEDLE"}, {B + 10, "\rlone\nNEEDLE\nLF\r"}});
    return {
        {"crlf_ending_in_a_mark", crlfFile + "last NEEDLE"},
        {"crlf_ending_in_a_line_end", crlfFile},
        {"lf", lfFile + "NEEDLE"},
        {"cr", crFile},
        {"one_block", "NEEDLE\r\n\x83NEEDLE\r\nNEEDLE NEEDLE\r\nNEEDLE"},
    };
}

const char* const kFinds[] = {"NEEDLE", "N", "LE", "\xA0\x82", "\x82\xA0", "/NEED[A-Z]+", "/^line 2",
                              "/DLE$", "/[0-9]NEEDLE", "/[a-z]+"};

class BlockSearch : public testing::Test {
protected:
    BlockSearch() { CoreApp(); }
    ScopedXdg m_xdg;
    RecordingDocHost m_host;
};

std::string Describe(SearchResult r, const SearchHit& h)
{
    return r == SearchResult::Found ? std::to_string(h.row.Get()) + ":" + std::to_string(h.start) + "-" +
                                          std::to_string(h.end)
                                    : r == SearchResult::NotFound ? "none" : "stopped";
}

// Each file is searched for each of finds.
void ExpectLineLoopResults(CDocHost& docHost, const std::string& dir, const std::vector<FileCase>& files,
                           const std::vector<const char*>& finds)
{
    for (const FileCase& file : files) {
        const std::string path = dir + "/" + file.name;
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(file.bytes.data(), 1, file.bytes.size(), f);
        std::fclose(f);
        CDoc doc(docHost);
        ASSERT_TRUE(doc.OnOpenDocument(path.c_str()));
        doc.WaitForIndex();
        for (const char* find : finds) {
            FindHost host(find);
            SCOPED_TRACE(std::string(file.name) + ", " + find);
            // A few starts of their own, then every match in turn, as
            // repeated searches step from one to the next.
            struct Start {
                int line, col;
            };
            auto forward = [&](Start s) {
                SearchHit want, got;
                const SearchResult r = SearchForward(doc, Row(s.line), s.col, host, &got);
                EXPECT_EQ(Describe(r, got), Describe(LineLoopForward(doc, s.line, s.col, host, &want), want))
                    << "forward from " << s.line << ":" << s.col;
                return r == SearchResult::Found ? Start{got.row.Get(), got.start + 1} : Start{-1, 0};
            };
            for (Start start : {Start{1, 5}, Start{doc.m_nLines - 1, 3}, Start{doc.m_nLines, 0}})
                forward(start);
            Start s{0, 0};
            for (int n = 0; s.line >= 0 && n < 300; ++n)
                s = forward(s);
            if (!host.Backward())
                continue;
            auto backward = [&](Start s) {
                SearchHit want, got;
                const SearchResult r = SearchBackward(doc, Row(s.line), s.col, host, &got);
                EXPECT_EQ(Describe(r, got), Describe(LineLoopBackward(doc, s.line, s.col, host, &want), want))
                    << "backward from " << s.line << ":" << s.col;
                if (r != SearchResult::Found)
                    return Start{-1, 0};
                return got.start > 0 ? Start{got.row.Get(), got.start - 1} : Start{got.row.Get() - 1, kFromLineEnd};
            };
            for (Start start : {Start{doc.m_nLines + 3, kFromLineEnd}, Start{2, 0}, Start{0, 3}, Start{-1, 0}})
                backward(start);
            s = {doc.m_nLines - 1, kFromLineEnd};
            for (int n = 0; s.line >= 0 && n < 300; ++n)
                s = backward(s);
        }
    }
}

TEST_F(BlockSearch, FindsWhatTheLineLoopFinds)
{
    ExpectLineLoopResults(m_host, m_xdg.Path().toStdString(), Files(), std::vector<const char*>(std::begin(kFinds), std::end(kFinds)));
    EXPECT_TRUE(m_host.errors.empty());
}

// The file is read through windows of a mapping: matches across the end of
// the first, in the block that begins the next, and across that block's end.
TEST_F(BlockSearch, FindsWhatTheLineLoopFindsAcrossMappingWindows)
{
    constexpr long long W = kMapWindow;
    const std::string file =
        MakeFile("\r\n", W + 2 * B, {{W - 3, "NEEDLE"}, {W + 5, "NEEDLE"}, {W + B - 2, "NEEDLE"}});
    ExpectLineLoopResults(m_host, m_xdg.Path().toStdString(), {{"windows", file}}, {"NEEDLE", "/NEED[A-Z]+"});
    EXPECT_TRUE(m_host.errors.empty());
}

// Another program cuts the file while a block of it is mapped: the pages
// past the new end fault, and the block is read again by copy, which still
// holds the place.
TEST_F(BlockSearch, ReadsAFaultingMappedBlockAgainByCopy)
{
    const std::string path = m_xdg.Path().toStdString() + "/cut";
    const std::string file = MakeFile("\r\n", B - 10000, {{100, "NEEDLE"}});
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    CDoc doc(m_host);
    ASSERT_TRUE(doc.OnOpenDocument(path.c_str()));
    doc.WaitForIndex();
    const int64_t size = doc.LineOffset(Row(doc.m_nLines));
    CBlockScan scan(doc);
    int64_t scanned = 0;
    ASSERT_EQ(scan.Backward("NEEDLE", size, size, &scanned), 100);
    ASSERT_EQ(truncate(path.c_str(), 50000), 0);
    // The same block again, from the mapping still held: the search from
    // the end meets the missing pages first.
    EXPECT_EQ(scan.Backward("NEEDLE", size, size, &scanned), 100);
    EXPECT_TRUE(m_host.errors.empty());
}

}  // namespace
