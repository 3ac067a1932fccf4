// The search loops over a real document: where they start, which lines they
// report, and how they stop, with required bytes (block by block) and without
// them (line by line).
#include <gtest/gtest.h>

#include <unistd.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/doc.h"
#include "search/block_scan.h"
#include "search/plain.h"
#include "search/search.h"
#include "tests/support/recording_host.h"
#include "tests/support/scoped_xdg.h"

namespace {

// Looks for a plain text; records every progress point and can act at one.
class RecordingHost : public CSearchHost {
public:
    explicit RecordingHost(std::string find, bool everyLine = false) : m_find(std::move(find)), m_bEveryLine(everyLine)
    {
    }

    int MatchForward(const char* text, int len, int startCol, int* start, int* end) override
    {
        if (onTest)
            onTest();
        return Report(FindPlainForward(Encoding::Cp932, text, len, startCol, m_find), start, end);
    }
    std::string_view RequiredBytes(bool) override { return m_bEveryLine ? std::string_view() : m_find; }
    int MatchBackward(const char* text, int len, int startCol, int* start, int* end) override
    {
        if (onTest)
            onTest();
        return Report(FindPlainBackward(text, len, startCol, m_find), start, end);
    }
    bool Progress(Row row) override
    {
        progress.push_back(row.Get());
        return onProgress ? onProgress(row.Get()) : true;
    }

    std::vector<int> progress;
    std::function<bool(int line)> onProgress;
    std::function<void()> onTest;  // before each line is tested

private:
    int Report(int p, int* start, int* end)
    {
        if (p < 0)
            return 0;
        *start = p;
        *end = p + static_cast<int>(m_find.size());
        return 1;
    }
    std::string m_find;
    bool m_bEveryLine;
};

class SearchLoopTest : public testing::Test {
protected:
    SearchLoopTest() { CoreApp(); }
    // Lines "line NNNNN ..." padded to about 100 bytes, with extra text on some.
    void Open(int lines, const std::vector<std::pair<int, std::string>>& extra = {})
    {
        m_path = m_xdg.Path().toStdString() + "/log.txt";
        FILE* f = std::fopen(m_path.c_str(), "wb");
        ASSERT_TRUE(f);
        for (int i = 0; i < lines; ++i) {
            std::string text = "line " + std::to_string(i) + std::string(90, '.');
            for (const auto& [line, add] : extra)
                if (line == i)
                    text += add;
            std::fprintf(f, "%s\r\n", text.c_str());
        }
        std::fclose(f);
        m_doc = std::make_unique<CDoc>(m_host);
        ASSERT_TRUE(m_doc->OnOpenDocument(m_path.c_str()));
        m_doc->WaitForIndex();
        ASSERT_EQ(m_doc->m_nLines, lines);
    }

    ScopedXdg m_xdg;
    RecordingDocHost m_host;
    std::string m_path;
    std::unique_ptr<CDoc> m_doc;
};

// Block by block: the last line searched when a block ends, forward the line
// before the one that holds the block's end, backward the first line wholly
// after its start.
std::vector<int> BlockEnds(const CDoc& doc, bool forward, int line)
{
    std::vector<int> ends;
    const int64_t size = doc.LineOffset(Row(doc.m_nLines));
    for (int64_t at = (doc.LineOffset(Row(line)) / kScanBlock + 1) * kScanBlock; forward && at < size; at += kScanBlock)
        ends.push_back(doc.LineAt(at).Get() - 1);
    for (int64_t at = (doc.LineOffset(Row(line + 1)) - 1) / kScanBlock * kScanBlock; !forward && at > 0; at -= kScanBlock) {
        const int in = doc.LineAt(at).Get();
        ends.push_back(in + (doc.LineOffset(Row(in)) != at));
    }
    return ends;
}

std::vector<int> Every(int from, int to, int step)
{
    std::vector<int> lines;
    for (int line = from; step > 0 ? line <= to : line >= to; line += step)
        lines.push_back(line);
    return lines;
}

TEST_F(SearchLoopTest, ReportsTheLineReachedAtBlockEndsOrEveryThousandLines)
{
    Open(30000);
    ASSERT_EQ(BlockEnds(*m_doc, true, 0).size(), 2u);
    struct Case {
        const char* name;
        bool everyLine, forward;
        int line;
        std::vector<int> progress;
    } cases[] = {
        {"blocks forward", false, true, 0, BlockEnds(*m_doc, true, 0)},
        {"blocks forward from the last block", false, true, 25000, {}},
        {"blocks backward", false, false, 29999, BlockEnds(*m_doc, false, 29999)},
        {"lines forward", true, true, 5, Every(5, 29999, 1000)},
        {"lines forward from the last line", true, true, 29999, {29999}},
        {"lines backward", true, false, 29999, Every(29999, 0, -1000)},
    };
    for (const Case& c : cases) {
        RecordingHost host("MARK", c.everyLine);
        SearchHit hit;
        const SearchResult r = c.forward ? SearchForward(*m_doc, Row(c.line), 0, host, &hit)
                                         : SearchBackward(*m_doc, Row(c.line), kFromLineEnd, host, &hit);
        EXPECT_EQ(r, SearchResult::NotFound) << c.name;
        EXPECT_EQ(host.progress, c.progress) << c.name;
    }
}

// The rows of the block ends are looked for near where the rows so far put
// them: rows that turn much longer or shorter from one block to the next
// still give the row that holds each end (blocks of 1000 rows or more, each
// of which reports).
TEST_F(SearchLoopTest, ReportsTheLineReachedAtBlockEndsWhereLinesChangeLength)
{
    m_path = m_xdg.Path().toStdString() + "/lengths.txt";
    std::string text;
    for (const auto& [lines, length] : {std::pair{150000, 8}, {4000, 900}, {60000, 30}, {2000, 700}, {90000, 5}})
        for (int i = 0; i < lines; ++i)
            text += std::string(length, 'a' + i % 26) + "\n";
    FILE* f = std::fopen(m_path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    m_doc = std::make_unique<CDoc>(m_host);
    ASSERT_TRUE(m_doc->OnOpenDocument(m_path.c_str()));
    m_doc->WaitForIndex();
    const int last = m_doc->m_nLines - 1;
    ASSERT_GE(BlockEnds(*m_doc, true, 0).size(), 4u);
    for (const bool forward : {true, false}) {
        RecordingHost host("MARK");
        SearchHit hit;
        const SearchResult r = forward ? SearchForward(*m_doc, Row(0), 0, host, &hit)
                                       : SearchBackward(*m_doc, Row(last), kFromLineEnd, host, &hit);
        EXPECT_EQ(r, SearchResult::NotFound);
        EXPECT_EQ(host.progress, BlockEnds(*m_doc, forward, forward ? 0 : last)) << (forward ? "forward" : "backward");
    }
}

TEST_F(SearchLoopTest, ForwardStartsAtTheColumnOnTheFirstLineOnly)
{
    Open(10, {{3, "MARK-a MARK-b"}, {4, "MARK-c"}});
    RecordingHost host("MARK");
    SearchHit hit;
    ASSERT_EQ(SearchForward(*m_doc, Row(3), 0, host, &hit), SearchResult::Found);
    EXPECT_EQ(hit.row.Get(), 3);
    const int first = hit.start;
    ASSERT_EQ(SearchForward(*m_doc, Row(3), first + 1, host, &hit), SearchResult::Found);
    EXPECT_EQ(hit.row.Get(), 3);
    EXPECT_EQ(hit.start, first + 7);
    ASSERT_EQ(SearchForward(*m_doc, Row(3), hit.end, host, &hit), SearchResult::Found);
    EXPECT_EQ(hit.row.Get(), 4);
    EXPECT_EQ(hit.end - hit.start, 4);
}

TEST_F(SearchLoopTest, BackwardStartsAtTheColumnAndTakesWholeLinesAbove)
{
    Open(10, {{2, "MARK"}, {5, "MARK"}});
    const int markCol = 5 + 1 + 90;  // "line 5" and the padding
    struct Case {
        int line, col, foundLine;
    } cases[] = {
        {5, markCol, 5},          // at the start column itself
        {5, markCol - 1, 2},      // just before it: the line above, from its end
        {5, kFromLineEnd, 5},
        {9, kFromLineEnd, 5},
        {12, kFromLineEnd, 5},    // below the last line
    };
    for (const Case& c : cases) {
        RecordingHost host("MARK");
        SearchHit hit;
        ASSERT_EQ(SearchBackward(*m_doc, Row(c.line), c.col, host, &hit), SearchResult::Found) << c.line << "," << c.col;
        EXPECT_EQ(hit.row.Get(), c.foundLine) << c.line << "," << c.col;
        EXPECT_EQ(hit.start, markCol);
    }
    RecordingHost host("MARK");
    SearchHit hit;
    EXPECT_EQ(SearchBackward(*m_doc, Row(-1), kFromLineEnd, host, &hit), SearchResult::NotFound);
    EXPECT_EQ(SearchBackward(*m_doc, Row(1), kFromLineEnd, host, &hit), SearchResult::NotFound);
}

TEST_F(SearchLoopTest, StopsAtTheProgressPointThatSaysSo)
{
    Open(50000, {{45000, "MARK"}, {10, "MARK"}});
    const std::vector<int> forwardEnds = BlockEnds(*m_doc, true, 20), backwardEnds = BlockEnds(*m_doc, false, 44000);
    ASSERT_GE(forwardEnds.size(), 3u);
    ASSERT_GE(backwardEnds.size(), 3u);
    RecordingHost forward("MARK");
    forward.onProgress = [&](int line) { return line < forwardEnds[1]; };
    SearchHit hit;
    EXPECT_EQ(SearchForward(*m_doc, Row(20), 0, forward, &hit), SearchResult::Stopped);
    EXPECT_EQ(forward.progress, (std::vector<int>{forwardEnds[0], forwardEnds[1]}));

    RecordingHost backward("MARK");
    backward.onProgress = [&](int line) { return line > backwardEnds[1]; };
    EXPECT_EQ(SearchBackward(*m_doc, Row(44000), kFromLineEnd, backward, &hit), SearchResult::Stopped);
    EXPECT_EQ(backward.progress, (std::vector<int>{backwardEnds[0], backwardEnds[1]}));

    RecordingHost lines("MARK", true);
    lines.onProgress = [](int line) { return line < 2000; };
    EXPECT_EQ(SearchForward(*m_doc, Row(20), 0, lines, &hit), SearchResult::Stopped);
    EXPECT_EQ(lines.progress, (std::vector<int>{20, 1020, 2020}));
}

// Another program cuts the file while the search runs, or another file is
// opened at a progress point: the search reads what is there and ends.
TEST_F(SearchLoopTest, EndsCleanlyWhenTheFileShrinksOrTheDocumentIsReset)
{
    Open(30000, {{29000, "MARK"}});
    RecordingHost shrink("MARK");
    shrink.onProgress = [this](int) { return truncate(m_path.c_str(), 1000) == 0; };
    SearchHit hit;
    EXPECT_EQ(SearchForward(*m_doc, Row(0), 0, shrink, &hit), SearchResult::NotFound);
    EXPECT_EQ(shrink.progress.size(), 1u);

    Open(30000, {{29000, "MARK"}, {5, "MARK"}});
    RecordingHost shrinkBack("MARK");
    shrinkBack.onProgress = [this](int) { return truncate(m_path.c_str(), 0) == 0; };
    EXPECT_EQ(SearchBackward(*m_doc, Row(28000), kFromLineEnd, shrinkBack, &hit), SearchResult::NotFound);
    EXPECT_EQ(shrinkBack.progress.size(), 2u);  // at the ends of the blocks above line 0

    Open(30000, {{29000, "MARK"}});
    const int firstEnd = BlockEnds(*m_doc, true, 0)[0];
    RecordingHost reset("MARK");
    reset.onProgress = [this](int) {
        m_doc->ResetIndex();
        return true;
    };
    EXPECT_EQ(SearchForward(*m_doc, Row(0), 0, reset, &hit), SearchResult::NotFound);
    EXPECT_EQ(reset.progress, std::vector<int>{firstEnd});
}

// Another program cuts the file while a block of it is held, between the
// tests of two lines that hold the bytes: the rest of the block lies past
// the new end (a mapped block faults there), and the search ends as when the
// cut shows between blocks.
TEST_F(SearchLoopTest, EndsCleanlyWhenTheFileShrinksWithinABlock)
{
    // A MARK at the end of each line, past the start column on the first one.
    Open(30000, {{5000, "MARK"}, {5100, "MARK"}, {25000, "MARK"}, {25100, "MARK"}, {29000, "MARK"}});
    RecordingHost forward("MARK");
    const int64_t forwardCut = m_doc->LineOffset(Row(5050));
    forward.onTest = [&] { ASSERT_EQ(truncate(m_path.c_str(), forwardCut), 0); };
    SearchHit hit;
    EXPECT_EQ(SearchForward(*m_doc, Row(5000), 100, forward, &hit), SearchResult::NotFound);

    Open(30000, {{5000, "MARK"}, {5100, "MARK"}, {25000, "MARK"}, {25100, "MARK"}, {29000, "MARK"}});
    RecordingHost backward("MARK");
    const int64_t backwardCut = m_doc->LineOffset(Row(1000));
    backward.onTest = [&] { ASSERT_EQ(truncate(m_path.c_str(), backwardCut), 0); };
    EXPECT_EQ(SearchBackward(*m_doc, Row(25100), 50, backward, &hit), SearchResult::NotFound);
    EXPECT_TRUE(m_host.errors.empty());
}

}  // namespace
