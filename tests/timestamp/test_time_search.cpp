// The search for the first row at a time over stamps held in memory: rows
// read counted on a million rows with stack traces between the stamps,
// equal stamps, a stretch whose clock was set back, a stretch without
// stamps longer than the search steps over, and files with no stamp.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>
#include <vector>

#include "timestamp/time_search.h"

namespace {

// The first row whose stamp is at or after target; rows when there is none.
int FirstAtOrAfter(const std::vector<int64_t>& stamps, int64_t target)
{
    const auto it =
        std::find_if(stamps.begin(), stamps.end(), [&](int64_t s) { return s != kNoStamp && s >= target; });
    return static_cast<int>(it - stamps.begin());
}

struct Counted {
    const std::vector<int64_t>& stamps;
    int reads = 0;
    TimeSearch Find(int64_t target, int reach = kStampStepReach)
    {
        reads = 0;
        return FindTime(static_cast<int>(stamps.size()), target, [this](int row) {
            ++reads;
            return stamps[row];
        }, reach);
    }
};

}  // namespace

TEST(TimeSearch, FindsTheFirstRowAtATimeInLogRowsRead)
{
    // Records of one stamped row and up to five without (a stack trace);
    // three records in a row share each stamp.
    struct Case {
        int longestTrace;
    } const cases[] = {{0}, {5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.longestTrace);
        std::vector<int64_t> stamps;
        for (int record = 0; stamps.size() < 1000000; ++record) {
            stamps.push_back(record / 3 * 1000);
            for (int i = 0; i < record % (c.longestTrace + 1); ++i)
                stamps.push_back(kNoStamp);
        }
        const int rows = static_cast<int>(stamps.size());
        const int probes = std::bit_width(unsigned(rows)) + 1;
        const int readsPerProbe = 2 * (c.longestTrace + 1);
        Counted search{stamps};
        std::mt19937 rnd(1);
        std::vector<int64_t> targets = {-1, 0, 1, stamps[rows - 6], stamps[rows - 6] + 1};
        for (int i = 0; i < 300; ++i)
            targets.push_back(rnd() % (stamps[rows - 6] + 1000));
        for (int64_t target : targets) {
            const TimeSearch found = search.Find(target);
            ASSERT_EQ(found.row, FirstAtOrAfter(stamps, target)) << target;
            EXPECT_FALSE(found.unordered);
            EXPECT_LE(search.reads, probes * readsPerProbe) << target;
        }
    }
}

TEST(TimeSearch, AStretchOutOfOrderStillGivesARowAtOrAfterAndIsReported)
{
    // Rows 4000..5999 were written with a clock 1500 units behind.
    std::vector<int64_t> stamps;
    for (int row = 0; row < 10000; ++row)
        stamps.push_back(row * 10 - (row >= 4000 && row < 6000 ? 15000 : 0));
    Counted search{stamps};
    for (int64_t target = -5; target < 100000; target += 7) {
        const TimeSearch found = search.Find(target);
        if (target <= stamps.back()) {
            ASSERT_LT(found.row, 10000) << target;
            EXPECT_GE(stamps[found.row], target);
        }
    }
    // Its probes meet row 5000 (35000) and then row 3750 (37500).
    const TimeSearch found = search.Find(30000);
    EXPECT_EQ(found.row, 3000);
    EXPECT_TRUE(found.unordered);
}

TEST(TimeSearch, RowsWithoutAStampBeyondTheReachAreSteppedOver)
{
    // 100 stamped rows, 1000 without, 100 stamped.
    std::vector<int64_t> stamps(1200, kNoStamp);
    for (int row = 0; row < 100; ++row) {
        stamps[row] = row * 10;
        stamps[1100 + row] = 2000 + row;
    }
    Counted search{stamps};
    for (int64_t target : {-1, 0, 55, 990, 991, 2000, 2050, 2099}) {
        SCOPED_TRACE(target);
        // Within its reach the search steps into the stretch's record and
        // out again; beyond it the row found is still at or after the target.
        EXPECT_EQ(search.Find(target, 1000).row, FirstAtOrAfter(stamps, target));
        const TimeSearch found = search.Find(target);
        ASSERT_LT(found.row, 1200);
        EXPECT_GE(stamps[found.row], target);
    }
    EXPECT_EQ(search.Find(2100).row, 1200);
}

TEST(TimeSearch, FilesWithoutStampsOrRowsHaveNoRowAtATime)
{
    const std::vector<int64_t> none(5000, kNoStamp);
    Counted search{none};
    EXPECT_EQ(search.Find(0).row, 5000);
    const std::vector<int64_t> empty;
    Counted nothing{empty};
    EXPECT_EQ(nothing.Find(0).row, 0);
    EXPECT_EQ(nothing.reads, 0);
    // Rows before the first stamp: a time before all is its row.
    const std::vector<int64_t> late = {kNoStamp, kNoStamp, 50, 60};
    Counted head{late};
    EXPECT_EQ(head.Find(0).row, 2);
}
