// Offsets past every 4 GiB step of a file on synthetic entries: the rows that
// the build's batches, the one pass over what a file grew by, and appended
// lines put into the index come back exact, without a file of that size to
// read.
#include <fcntl.h>
#include <unistd.h>

#include "doc_files.h"
#include "document/index_batch.h"

namespace {

constexpr int64_t k4GiB = int64_t(4) << 30;

class FourGiBSteps : public DocFiles {
protected:
    // A document of the one line "a" CR LF: entries 0 and 3.
    void OpenSmall()
    {
        m_path = Path("small.txt");
        ASSERT_TRUE(WriteSparse(m_path, {{0, "a\r\n"}}));
        ASSERT_TRUE(OpenWhole(m_doc, m_path));
        ASSERT_EQ(m_doc.m_nLines, 1);
    }
    // Entries first, first + 1, ... hold offsets, and each row's start lies in that row.
    void ExpectEntries(int first, const std::vector<int64_t>& offsets)
    {
        for (size_t k = 0; k < offsets.size(); ++k) {
            const int entry = first + static_cast<int>(k);
            EXPECT_EQ(m_doc.LineOffset(entry), offsets[k]) << "entry " << entry;
            if (entry < m_doc.m_nLines) {
                EXPECT_EQ(m_doc.LineAt(offsets[k]), entry) << "offset " << offsets[k];
            }
        }
    }

    std::string m_path;
    CDoc m_doc{m_host};
};

TEST_F(FourGiBSteps, BatchesOfTheBuildAcrossStepsGiveTheirOffsets)
{
    OpenSmall();
    std::vector<IndexBatch> batches;
    BatchRows rows(0, 3, 4, [&](IndexBatch& batch) {
        batches.push_back(batch);
        return true;
    });
    // Rows one by one up to a step and exactly at one, then a step skipped;
    // runs of line ends within a step, across one, and past the next.
    const std::vector<int64_t> lines = {100, k4GiB - 10, k4GiB, k4GiB + 5, 3 * k4GiB + 1};
    for (const int64_t at : lines)
        ASSERT_TRUE(rows.Line(at));
    std::vector<int64_t> expected = lines;
    const std::vector<std::pair<int64_t, std::vector<int64_t>>> runs = {
        {3 * k4GiB + 100, {3 * k4GiB + 110, 3 * k4GiB + 120}},
        {4 * k4GiB - 50, {4 * k4GiB - 40, 4 * k4GiB - 1, 4 * k4GiB, 4 * k4GiB + 3}},
        {5 * k4GiB, {5 * k4GiB + 10, 5 * k4GiB + 20}},
    };
    for (const auto& [base, starts] : runs) {
        std::vector<uint32_t> low(starts.begin(), starts.end());
        ASSERT_TRUE(rows.Starts(base, low.data(), low.size()));
        expected.insert(expected.end(), starts.begin(), starts.end());
    }
    ASSERT_TRUE(rows.Piece(5 * k4GiB + 20 + kMaxLineText));
    expected.push_back(5 * k4GiB + 20 + kMaxLineText);
    rows.Finish(IndexBatch::End::Done, expected.back(), false);
    ASSERT_GT(batches.size(), 3u);
    for (const IndexBatch& batch : batches)
        ASSERT_TRUE(m_doc.AppendBatch(batch));

    // The rows go after the end entry of "a" CR LF.
    ASSERT_EQ(m_doc.m_nLines, 1 + static_cast<int>(expected.size()));
    expected.insert(expected.begin(), {0, 3});
    ExpectEntries(0, expected);
    EXPECT_TRUE(m_doc.ContinuesLine(m_doc.m_nLines));
}

TEST_F(FourGiBSteps, TheEndSetAgainBelowTheStepItBeganLeavesThatStep)
{
    OpenSmall();
    // The end entry lands on the step's first byte, and begins the step...
    m_doc.IndexAppended("x\r\n", k4GiB - 3);
    ExpectEntries(0, {0, k4GiB - 3, k4GiB});
    // ...and comes back below it, as where lines are indexed again after a cut.
    m_doc.IndexAppended("yy\r\n", k4GiB - 1);
    ASSERT_EQ(m_doc.m_nLines, 3);
    ExpectEntries(0, {0, k4GiB - 3, k4GiB - 1, k4GiB + 3});
}

TEST_F(FourGiBSteps, WhatAFileGrewByAcrossAStepIsIndexedFromWhereTheIndexEnds)
{
    OpenSmall();
    // The index as it stands after a file of 4 GiB less 97 bytes: its last
    // line "x" CR LF just before the step. Only what follows is read.
    m_doc.IndexAppended("x\r\n", k4GiB - 100);
    m_doc.m_nIndexedEnd = k4GiB - 97;
    std::string grown;
    std::vector<int64_t> expected;
    for (int i = 0; i < 40; ++i) {
        expected.push_back(k4GiB - 97 + static_cast<int64_t>(grown.size()));
        grown += "line " + std::to_string(10 + i) + "\r\n";
    }
    expected.push_back(k4GiB - 97 + static_cast<int64_t>(grown.size()));
    ASSERT_TRUE(WriteSparse(m_path, {{0, "a\r\n"}, {k4GiB - 100, "x\r\n" + grown}}));
    m_doc.OnFileChanged();

    ASSERT_EQ(m_doc.m_nLines, 2 + 40);
    ExpectEntries(2, expected);
    char text[kLineBuffer];
    for (const int line : {2, 12, 13, 41}) {
        ASSERT_EQ(m_doc.ReadLine(text, line), 1);
        EXPECT_EQ(std::string(text), "line " + std::to_string(8 + line)) << "line " << line;
    }
    EXPECT_TRUE(m_host.errors.empty());
}

}  // namespace
