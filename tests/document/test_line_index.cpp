// The line index on synthetic entries: offsets and lookups across 4 GiB
// steps (no file of that size), the batches of the build and rows rewritten
// below a step, a pass's rows across chunks and reports, and slices that
// keep reading the rows as they were while the index is cut, grown and
// rewritten under them.
#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

#include "document/index_batch.h"
#include "document/line_index.h"

namespace {

constexpr int64_t k4GiB = int64_t(4) << 30;

// An index whose entries are offsets (offsets[0] is entry 0's).
void Build(CLineIndex& index, const std::vector<int64_t>& offsets)
{
    ASSERT_TRUE(index.Grow());
    index.SetFirst(offsets.front());
    for (size_t k = 1; k < offsets.size(); ++k)
        ASSERT_TRUE(index.Add(offsets[k]));
}

// Entries 0 .. Rows() are offsets, and each row's start lies in that row.
void ExpectEntries(const CLineIndex& index, const std::vector<int64_t>& offsets)
{
    ASSERT_EQ(index.Rows() + 1, static_cast<int>(offsets.size()));
    for (int i = 0; i < static_cast<int>(offsets.size()); ++i) {
        EXPECT_EQ(index.Offset(Row(i)), offsets[i]) << "entry " << i;
        if (i < index.Rows() && offsets[i] < offsets[i + 1]) {
            EXPECT_EQ(index.RowAt(offsets[i]), Row(i)) << "offset " << offsets[i];
            EXPECT_EQ(index.RowAt(offsets[i + 1] - 1), Row(i)) << "offset " << offsets[i + 1] - 1;
        }
    }
}

TEST(LineIndex, OffsetsAndLookupsCrossTheFourGiBStepsInTheIndexAndItsSlices)
{
    // A step reached one row before it, one begun exactly at its first byte,
    // one skipped by a row of more than 4 GiB.
    const std::vector<int64_t> offsets = {0,         100,       k4GiB - 10,     k4GiB,
                                          k4GiB + 5, 3 * k4GiB, 3 * k4GiB + 1,  4 * k4GiB - 1,
                                          4 * k4GiB, 4 * k4GiB + 20};
    CLineIndex index;
    Build(index, offsets);
    ExpectEntries(index, offsets);
    EXPECT_EQ(index.RowAt(2 * k4GiB), Row(4));  // in the row that skips a step
    EXPECT_EQ(index.RowAt(-1), Row(0));

    // A slice from the middle reads the same offsets and lookups.
    const auto slice = index.Slice(Row(2), Row(9));
    for (int i = 2; i <= 9; ++i)
        EXPECT_EQ(slice->Offset(Row(i)), offsets[i]) << "row " << i;
    const std::pair<int64_t, int> lookups[] = {{k4GiB - 1, 2}, {k4GiB, 3},         {2 * k4GiB, 4},
                                               {3 * k4GiB, 5}, {4 * k4GiB - 2, 6}, {4 * k4GiB, 8},
                                               {5 * k4GiB, 8}};
    for (const auto& [offset, row] : lookups)
        EXPECT_EQ(slice->RowAt(offset, Row(2), Row(9)), Row(row)) << offset;
}

TEST(LineIndex, BatchesOfTheBuildAcrossStepsGiveTheirOffsetsAndMarks)
{
    CLineIndex index;
    Build(index, {0, 3});
    std::vector<IndexBatch> batches;
    BatchRows rows(0, 3, 4, [&](IndexBatch& batch) {
        batches.push_back(batch);
        return true;
    });
    // Rows one by one up to a step and exactly at one, then a step skipped;
    // runs of line ends within a step, across one, and past the next.
    std::vector<int64_t> expected = {0, 3, 100, k4GiB - 10, k4GiB, k4GiB + 5, 3 * k4GiB + 1};
    for (size_t k = 2; k < expected.size(); ++k)
        ASSERT_TRUE(rows.Line(expected[k]));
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
    ASSERT_TRUE(rows.Piece(5 * k4GiB + 20 + 8190));
    expected.push_back(5 * k4GiB + 20 + 8190);
    rows.Finish(IndexBatch::End::Done, expected.back(), false);
    ASSERT_GT(batches.size(), 3u);
    for (const IndexBatch& batch : batches)
        ASSERT_TRUE(index.AppendBatch(batch));

    ExpectEntries(index, expected);
    EXPECT_TRUE(index.Continues(Row(index.Rows())));
    EXPECT_FALSE(index.Continues(Row(index.Rows() - 1)));
    EXPECT_EQ(index.LineOf(Row(index.Rows())), Line(index.Rows() - 1));  // the row past the end continues the last line
}

TEST(LineIndex, TheEndSetAgainBelowTheStepItBeganLeavesThatStep)
{
    CLineIndex index;
    Build(index, {0, 3});
    // The end entry lands on the step's first byte, and begins the step...
    index.SetEnd(k4GiB - 3);
    ASSERT_TRUE(index.Add(k4GiB));
    ExpectEntries(index, {0, k4GiB - 3, k4GiB});
    // ...and comes back below it, as where lines are indexed again after a cut.
    index.SetEnd(k4GiB - 1);
    ASSERT_TRUE(index.Add(k4GiB + 3));
    ExpectEntries(index, {0, k4GiB - 3, k4GiB - 1, k4GiB + 3});
    // Rows dropped past a step take it with them.
    index.Truncate(1, k4GiB - 3);
    ExpectEntries(index, {0, k4GiB - 3});
}

TEST(LineIndex, APassAddsRowsAcrossChunksAndReportsEveryStepOfRows)
{
    CLineIndex index;
    ASSERT_TRUE(index.Grow());
    std::vector<int> reports;
    const int rows = kIndexStep + 5;
    {
        CLineIndex::Run run(index, 100000, [&](int n) { reports.push_back(n); });
        for (int i = 1; i <= rows; ++i) {
            // A cut every 1000 rows, and a row past the first 4 GiB step.
            const int64_t end = i == rows ? k4GiB + 7 : int64_t{i} * 3;
            ASSERT_TRUE(i % 1000 == 0 ? run.Piece(end) : run.Line(end));
        }
    }
    ASSERT_EQ(index.Rows(), rows);
    // Exactly kIndexStep rows grew the index once.
    EXPECT_EQ(index.Capacity(), 2 * kIndexStep);
    EXPECT_EQ(reports, (std::vector<int>{100000, 200000, 300000, 400000, 500000}));
    for (const int i : {0, 1, 999, 1000, kIndexStep - 1, kIndexStep, kIndexStep + 1, rows - 1})
        EXPECT_EQ(index.Offset(Row(i)), int64_t{i} * 3) << i;
    EXPECT_EQ(index.Offset(Row(rows)), k4GiB + 7);
    EXPECT_TRUE(index.Continues(Row(1000)));
    EXPECT_FALSE(index.Continues(Row(1001)));
    EXPECT_EQ(index.Lines(), rows - rows / 1000);
    EXPECT_EQ(index.LineOf(Row(2500)), Line(2498));
    EXPECT_EQ(index.FirstRowOf(Line(2498)), Row(2500));
}

TEST(LineIndex, ASliceReadsTheRowsAsTheyWereWhileTheIndexIsCutGrownAndRewritten)
{
    CLineIndex index;
    ASSERT_TRUE(index.Grow());
    for (int i = 1; i <= kIndexStep - 10; ++i)
        ASSERT_TRUE(index.Add(int64_t{i} * 10, i == 50));
    const int rows = index.Rows();
    const auto whole = index.Slice(Row(0), Row(rows));
    const auto tail = index.Slice(Row(rows - 20), Row(rows));

    // The file was cut: rows go, others take their place and grow the index
    // into a new chunk; the byte-order mark is read otherwise; the end moves.
    index.Truncate(rows - 30, int64_t{rows - 30} * 10 + 1);
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(index.Add(int64_t{rows} * 10 + 1000 + i));
    index.SetFirst(3);
    index.SetEnd(k4GiB);
    EXPECT_EQ(index.Offset(Row(0)), 3);
    EXPECT_EQ(index.Offset(Row(rows - 30)), int64_t{rows - 30} * 10 + 1);

    for (const int i : {0, 1, 50, rows - 30, rows - 29, rows - 1, rows}) {
        EXPECT_EQ(whole->Offset(Row(i)), int64_t{i} * 10) << i;
        if (i >= rows - 20) {
            EXPECT_EQ(tail->Offset(Row(i)), int64_t{i} * 10) << i;
        }
    }
    EXPECT_TRUE(whole->Continues(Row(50)));
    EXPECT_FALSE(whole->Continues(Row(51)));
    EXPECT_EQ(whole->RowAt(int64_t{rows - 25} * 10 + 5, Row(0), Row(rows)), Row(rows - 25));

    // A dropped index lives on in its slices.
    index.Clear();
    EXPECT_FALSE(index.IsAllocated());
    EXPECT_EQ(whole->Offset(Row(rows - 1)), int64_t{rows - 1} * 10);
}

// A reader on another thread goes through a slice again and again while
// the index is cut, grown, rewritten and at last dropped on this one: every
// row reads as it was when the slice was made (and ThreadSanitizer, in the
// build of its own, sees no race between them).
TEST(LineIndex, ASliceReadOnAnotherThreadKeepsItsRowsWhileTheIndexChanges)
{
    CLineIndex index;
    ASSERT_TRUE(index.Grow());
    for (int i = 1; i <= 3000; ++i)
        ASSERT_TRUE(index.Add(int64_t{i} * 10));
    for (int round = 0; round < 20; ++round) {
        const int rows = index.Rows();
        std::vector<int64_t> expected;
        for (int i = 0; i <= rows; ++i)
            expected.push_back(index.Offset(Row(i)));
        std::thread reader([slice = index.Slice(Row(0), Row(rows)), expected] {
            for (int pass = 0; pass < 20; ++pass)
                for (int i = 0; i <= static_cast<int>(expected.size()) - 1; ++i)
                    if (slice->Offset(Row(i)) != expected[i]) {
                        ADD_FAILURE() << "row " << i << " pass " << pass;
                        return;
                    }
        });
        const int64_t cut = expected[rows - 10] + 1;
        index.Truncate(rows - 10, cut);
        for (int i = 1; i <= 15; ++i)
            ASSERT_TRUE(index.Add(cut + i * 7));
        index.SetFirst(round % 2 ? 3 : 0);
        index.SetEnd(cut + 200);
        if (round == 19)
            index.Clear();
        reader.join();
    }
}

}  // namespace
