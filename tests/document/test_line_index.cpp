// The line index on synthetic entries: the blocks across their widths and
// escapes, offsets and lookups past 4 GiB (no file of that size), the
// batches of the build, entries rewritten inside blocks, a pass's rows
// across blocks, steps and reports, and slices that keep reading the rows
// as they were while the index is cut, grown and rewritten under them.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

#include "document/index_batch.h"
#include "document/index_blocks.h"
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

// The batches of a build, their blocks in memory of their own.
struct Batches {
    BatchRows Rows(int firstRows, int laterRows)
    {
        return BatchRows(0, firstRows, laterRows, arena, [this](IndexBatch& batch) {
            made.push_back(batch);
            return true;
        });
    }

    std::shared_ptr<CBlockStore> store = std::make_shared<CBlockStore>();
    CBlockArena arena{store, 1 << 16};
    std::vector<IndexBatch> made;
};

// Differences at each edge of each width and its escape, and past 4 GiB.
const int64_t kDifferences[] = {0, 1, 254, 255, 256, 65534, 65535, 65536, k4GiB + 5};

// Entries whose differences run through kDifferences in blocks of each
// mix: all narrow, narrow with a few escapes, wide, wide with escapes.
std::vector<int64_t> MixedEntries()
{
    std::vector<int64_t> offsets = {0};
    auto add = [&](int64_t d) { offsets.push_back(offsets.back() + d); };
    for (int i = 0; i < 300; ++i)
        add(i % 7);
    for (int i = 0; i < 600; ++i)
        add(kDifferences[i % std::size(kDifferences)]);
    for (int i = 0; i < 300; ++i)
        add(i % 50 == 0 ? 300 : 90);
    for (int i = 0; i < 300; ++i)
        add(i % 3 == 0 ? 65535 : 1000);
    return offsets;
}

TEST(LineIndex, BlocksKeepEveryDifferenceAtTheEdgesOfTheirWidthsAndEscapes)
{
    const auto store = std::make_shared<CBlockStore>();
    CBlockArena arena(store, 1 << 16);
    for (const int64_t d : kDifferences)
        for (const int n : {1, 2, kBlockEntries - 1, kBlockEntries}) {
            std::vector<int64_t> entries(n);
            for (int k = 0; k < n; ++k)
                entries[k] = 7 + k * d - (k % 2) * (d > 0);  // rising, every other difference one less
            const uint8_t* data = EncodeBlock(entries.data(), n, arena);
            ASSERT_NE(data, nullptr);
            ASSERT_EQ(BlockEntries(data), n);
            std::vector<int64_t> decoded(n);
            DecodeBlock(data, entries[0], decoded.data());
            EXPECT_EQ(decoded, entries) << "difference " << d << ", " << n << " entries";
            // A place reaches every entry from the one before, after and the start.
            BlockPlace place;
            place.Enter({0, entries[0], data});
            for (const int at : {n - 1, 0, n / 2, n / 2 + 1, n / 2 - 1, n - 1, 1}) {
                const int k = std::clamp(at, 0, n - 1);
                place.MoveTo(k);
                EXPECT_EQ(place.offset, entries[k]) << "difference " << d << ", entry " << k;
            }
        }
}

TEST(LineIndex, OffsetsAndLookupsHoldAcrossEveryWidthInTheIndexAndItsSlices)
{
    const std::vector<int64_t> offsets = MixedEntries();
    CLineIndex index;
    Build(index, offsets);
    ExpectEntries(index, offsets);
    EXPECT_EQ(index.RowAt(-1), Row(0));
    EXPECT_EQ(index.RowAt(offsets.back() + 1), Row(index.Rows() - 1));

    // A slice from the middle reads the same offsets and lookups, from any
    // row to any other.
    const int first = 250, last = static_cast<int>(offsets.size()) - 1;
    const auto slice = index.Slice(Row(first), Row(last));
    for (int i = last; i >= first; --i)
        ASSERT_EQ(slice->Offset(Row(i)), offsets[i]) << "row " << i;
    for (int i = first; i < last; i += 37)
        for (const int j : {i, i + 1, std::min(i + 300, last - 1)}) {
            if (offsets[j] < offsets[j + 1]) {
                EXPECT_EQ(slice->RowAt(offsets[j], Row(first), Row(last)), Row(j)) << j;
                EXPECT_EQ(slice->RowAt(offsets[j + 1] - 1, Row(i), Row(last)), Row(j)) << j;
            }
        }
    EXPECT_EQ(slice->RowAt(offsets[first + 10], Row(first + 20), Row(last)), Row(first + 20));
    EXPECT_EQ(slice->RowAt(offsets.back(), Row(first), Row(first + 5)), Row(first + 4));
}

TEST(LineIndex, BatchesOfTheBuildGiveTheirOffsetsAndMarks)
{
    CLineIndex index;
    Build(index, {0, 3});
    Batches batches;
    BatchRows rows = batches.Rows(3, 300);
    // Rows one by one, then the rows of pieces written as their threads
    // write them (the differences of every width), then a cut row.
    std::vector<int64_t> expected = {0, 3, 100, 200};
    for (size_t k = 2; k < expected.size(); ++k)
        ASSERT_TRUE(rows.Line(expected[k]));
    const std::vector<int64_t> mixed = MixedEntries();
    for (int piece = 0; piece < 3; ++piece) {
        PieceRows rowsOfPiece;
        CBlockWriter writer(batches.arena, rowsOfPiece.blocks);
        const int64_t base = expected.back();
        for (size_t k = 1; k < mixed.size(); k += piece + 1) {
            if (k % 100 == 0)
                rowsOfPiece.continuations.push_back(static_cast<int>(writer.Entries()));
            ASSERT_TRUE(writer.Add(base + mixed[k]));
            expected.push_back(base + mixed[k]);
        }
        ASSERT_TRUE(writer.Flush());
        rowsOfPiece.rows = writer.Entries();
        ASSERT_TRUE(rows.Rows(rowsOfPiece));
    }
    ASSERT_TRUE(rows.Piece(expected.back() + 8190));
    expected.push_back(expected.back() + 8190);
    rows.Finish(IndexBatch::End::Done, expected.back(), false);
    ASSERT_GT(batches.made.size(), 3u);
    for (const IndexBatch& batch : batches.made)
        ASSERT_TRUE(index.AppendBatch(batch));

    ExpectEntries(index, expected);
    EXPECT_TRUE(index.Continues(Row(index.Rows())));
    EXPECT_FALSE(index.Continues(Row(index.Rows() - 1)));
    EXPECT_TRUE(index.Continues(Row(3 + 100)));
    EXPECT_EQ(index.LineOf(Row(index.Rows())), Line(index.Lines() - 1));  // the row past the end continues the last line
}

TEST(LineIndex, EntriesChangedInsideBlocksReadAsSet)
{
    std::vector<int64_t> offsets = MixedEntries();
    CLineIndex index;
    Build(index, offsets);
    // The first entry, in the first block.
    index.SetFirst(3);
    offsets[0] = 3;
    ExpectEntries(index, offsets);
    // Rows dropped into an earlier block, others added, the end moved.
    index.Truncate(600, offsets[600] + 1);
    offsets.resize(601);
    offsets[600] += 1;
    ExpectEntries(index, offsets);
    for (int i = 1; i <= 300; ++i) {
        ASSERT_TRUE(index.Add(offsets.back() + 300));
        offsets.push_back(offsets.back() + 300);
    }
    index.SetEnd(offsets.back() + k4GiB);
    offsets.back() += k4GiB;
    ExpectEntries(index, offsets);
}

TEST(LineIndex, TheEndAfterABatchMovesInItsBlock)
{
    CLineIndex index;
    Build(index, {0});
    Batches batches;
    BatchRows rows = batches.Rows(1, 1);
    PieceRows piece;
    CBlockWriter writer(batches.arena, piece.blocks);
    std::vector<int64_t> expected = {0};
    for (int i = 1; i <= 2 * kBlockEntries; ++i) {
        ASSERT_TRUE(writer.Add(i * 10));
        expected.push_back(i * 10);
    }
    ASSERT_TRUE(writer.Flush());
    piece.rows = writer.Entries();
    ASSERT_TRUE(rows.Rows(piece));
    rows.Finish(IndexBatch::End::Done, expected.back(), false);
    for (const IndexBatch& batch : batches.made)
        ASSERT_TRUE(index.AppendBatch(batch));
    ExpectEntries(index, expected);
    // A followed file's last line grew: the end entry, the last of a block, moves.
    index.SetEnd(expected.back() + 5);
    expected.back() += 5;
    ASSERT_TRUE(index.Add(expected.back() + 7));
    expected.push_back(expected.back() + 7);
    ExpectEntries(index, expected);
}

TEST(LineIndex, APassAddsRowsAcrossBlocksAndStepsAndReportsEveryStepOfRows)
{
    CLineIndex index;
    ASSERT_TRUE(index.Grow());
    std::vector<int> reports;
    const int rows = kIndexStep + 5;
    {
        CLineIndex::Run run(index, 100000, [&](int n) { reports.push_back(n); });
        for (int i = 1; i <= rows; ++i) {
            // A cut every 1000 rows, and a row past the first 4 GiB.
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
    // into a new step; the byte-order mark is read otherwise; the end moves.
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
