// The marks of continuation rows against a plain list of flags, across word
// and block boundaries, before and after the index is cut shorter.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "document/row_marks.h"

namespace {

void ExpectAgrees(const CRowMarks& marks, const std::vector<bool>& marked, int rows)
{
    int before = 0, line = -1;
    std::vector<int> firstRow;
    for (int r = 0; r < rows; ++r) {
        ASSERT_EQ(marks.IsMarked(r), bool(marked[r])) << r;
        ASSERT_EQ(marks.Before(r), before) << r;
        before += marked[r];
        if (!marked[r])
            firstRow.push_back(r), ++line;
    }
    EXPECT_EQ(marks.Before(rows), before);
    for (int l = 0; l < static_cast<int>(firstRow.size()); ++l)
        ASSERT_EQ(marks.FirstRowOf(l, rows), firstRow[l]) << l;
    EXPECT_EQ(marks.FirstRowOf(static_cast<int>(firstRow.size()), rows), rows);
}

}  // namespace

TEST(RowMarks, CountsAndFirstRowsAgreeWithAPlainListAlsoAfterTruncation)
{
    struct Case {
        int rows;
        int everyNth;  // 0: at random
    } const cases[] = {{1, 1}, {64, 63}, {65, 64}, {511, 2}, {513, 512}, {5000, 0}, {5000, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        std::mt19937 rnd(c.rows);
        CRowMarks marks;
        std::vector<bool> marked(c.rows);
        for (int r = 1; r < c.rows; ++r) {  // row 0 always starts a line
            marked[r] = c.everyNth ? r % c.everyNth == 0 : rnd() % 3 != 0;
            if (marked[r])
                marks.Mark(r);
        }
        ExpectAgrees(marks, marked, c.rows);
        const int cut = c.rows / 2 + 1;
        marks.Truncate(cut);
        marked.resize(cut);
        ExpectAgrees(marks, marked, cut);
        // Marks made after the cut count on from it.
        marks.Mark(cut + 3);
        marked.resize(cut + 4);
        marked[cut + 3] = true;
        ExpectAgrees(marks, marked, cut + 4);
    }
}
