// The map of merged rows: every row's file and row there against a plain
// count, across blocks and chunks and for every number of files; a copy
// keeps its rows while the map grows, on another thread too.
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "document/row_map.h"

namespace {

TEST(RowMap, EachRowsFileAndRowThereAsCounted)
{
    for (int files : {1, 2, 5, kMaxMapFiles}) {
        std::mt19937 rnd(files);
        CRowMap map(files);
        std::vector<int> counts(files, 0);
        std::vector<MergedRow> expected;
        // Runs of one file as well as single rows, past two chunks.
        while (map.Rows() < 2 * CRowMap::kChunkRows + 1000) {
            const int file = static_cast<int>(rnd() % files);
            for (int n = rnd() % 4 == 0 ? static_cast<int>(rnd() % 200) : 1; n > 0; --n) {
                map.Add(file);
                expected.push_back({file, Row(counts[file]++)});
            }
        }
        for (int row = 0; row < map.Rows(); ++row) {
            const MergedRow got = map.At(Row(row));
            ASSERT_EQ(got.file, expected[row].file) << files << " files, row " << row;
            ASSERT_EQ(got.row, expected[row].row) << files << " files, row " << row;
        }
        EXPECT_EQ(map.RowsOf(0), counts[0]);
    }
}

TEST(RowMap, ACopyKeepsItsRowsWhileTheMapGrowsOnAnotherThread)
{
    CRowMap map(3);
    for (int i = 0; i < 1000; ++i)
        map.Add(i % 3);
    const CRowMap copy = map;
    std::thread reader([&copy] {
        for (int pass = 0; pass < 20; ++pass)
            for (int row = 0; row < copy.Rows(); ++row)
                ASSERT_EQ(copy.At(Row(row)).row, Row(row / 3));
    });
    for (int i = 0; i < CRowMap::kChunkRows; ++i)
        map.Add(2);
    reader.join();
    EXPECT_EQ(copy.Rows(), 1000);
    EXPECT_EQ(map.At(Row(1000)).row, Row(333));
    EXPECT_EQ(map.At(Row(999)).file, 0);
}

}  // namespace
