// The bookmark store against a plain ordered set: moves from every line near
// the marks and at the ends, sets and clears that split and empty blocks,
// iteration, and what growth and truncation leave.
#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <vector>

#include "document/bookmarks.h"

namespace {

std::optional<int64_t> NextIn(const std::set<int64_t>& ref, int64_t line)
{
    auto it = ref.upper_bound(line);
    return it == ref.end() ? std::nullopt : std::optional<int64_t>(*it);
}

std::optional<int64_t> PreviousIn(const std::set<int64_t>& ref, int64_t line)
{
    auto it = ref.lower_bound(line);
    return it == ref.begin() ? std::nullopt : std::optional<int64_t>(*std::prev(it));
}

// Everything the store answers, at every bookmark and next to it, agrees with ref.
void ExpectAgrees(const CBookmarks& marks, const std::set<int64_t>& ref)
{
    ASSERT_EQ(marks.Count(), static_cast<int64_t>(ref.size()));
    ASSERT_EQ(std::vector<int64_t>(marks.begin(), marks.end()), std::vector<int64_t>(ref.begin(), ref.end()));
    std::set<int64_t> probes = {-1, 0, 1, INT64_MAX};
    for (int64_t line : ref)
        for (int64_t d : {-1, 0, 1})
            probes.insert(line + d);
    for (int64_t line : probes) {
        ASSERT_EQ(marks.IsSet(line), ref.count(line) == 1) << line;
        ASSERT_EQ(marks.Next(line), NextIn(ref, line)) << line;
        ASSERT_EQ(marks.Previous(line), PreviousIn(ref, line)) << line;
        auto from = marks.From(line);
        auto expect = ref.lower_bound(line);
        ASSERT_EQ(from == marks.end(), expect == ref.end()) << line;
        if (expect != ref.end()) {
            ASSERT_EQ(*from, *expect) << line;
        }
    }
}

}  // namespace

TEST(Bookmarks, MovesStopAtTheEnds)
{
    CBookmarks marks;
    struct Case {
        int64_t from;
        std::optional<int64_t> next, previous;
    };
    // No bookmark: nowhere to go from anywhere.
    for (int64_t from : {int64_t{-1}, int64_t{0}, int64_t{5}, INT64_MAX}) {
        EXPECT_EQ(marks.Next(from), std::nullopt);
        EXPECT_EQ(marks.Previous(from), std::nullopt);
    }
    for (int64_t line : {int64_t{0}, int64_t{7}, int64_t{1} << 40})
        marks.Set(line);
    const Case cases[] = {
        {-1, 0, std::nullopt},
        {0, 7, std::nullopt},  // the first line bookmarked: nothing before it
        {3, 7, 0},
        {7, int64_t{1} << 40, 0},
        {(int64_t{1} << 40) - 1, int64_t{1} << 40, 7},
        {int64_t{1} << 40, std::nullopt, 7},  // the last: nothing after it
        {INT64_MAX, std::nullopt, int64_t{1} << 40},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(marks.Next(c.from), c.next) << c.from;
        EXPECT_EQ(marks.Previous(c.from), c.previous) << c.from;
    }
    EXPECT_FALSE(marks.Set(-3));
    EXPECT_FALSE(marks.IsSet(-3));
    EXPECT_FALSE(marks.Toggle(-3));
    EXPECT_EQ(marks.Count(), 3);
}

// Random sets, clears and toggles, in order and out of it, dense and
// sparse: blocks fill, split, shrink and empty on the way.
TEST(Bookmarks, AgreesWithAnOrderedSetThroughSetsClearsAndToggles)
{
    struct Case {
        const char* name;
        int64_t span;  // lines drawn from
        int operations;
    } const cases[] = {
        {"dense", 600, 3000},
        {"sparse", int64_t{1} << 50, 3000},
        {"one block's worth", CBookmarks::kBlockMarks + 1, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937_64 rnd(static_cast<uint64_t>(c.span));
        CBookmarks marks;
        std::set<int64_t> ref;
        for (int i = 0; i < c.operations; ++i) {
            const int64_t line = static_cast<int64_t>(rnd() % static_cast<uint64_t>(c.span));
            switch (rnd() % 4) {
            case 0:
            case 1:
                ASSERT_EQ(marks.Set(line), ref.insert(line).second);
                break;
            case 2:
                ASSERT_EQ(marks.Clear(line), ref.erase(line) == 1);
                break;
            default: {
                const bool now = ref.erase(line) == 0;
                if (now)
                    ref.insert(line);
                ASSERT_EQ(marks.Toggle(line), now);
            }
            }
            if (i % 250 == 0)
                ExpectAgrees(marks, ref);
        }
        ExpectAgrees(marks, ref);
        // Cleared one by one, down to none.
        for (int64_t line : std::set<int64_t>(ref)) {
            ASSERT_TRUE(marks.Clear(line));
            ref.erase(line);
        }
        ExpectAgrees(marks, ref);
    }
}

TEST(Bookmarks, GrowthKeepsAllAndTruncationDropsTheLinePastTheCut)
{
    // Marks set in order fill blocks from their end; the cuts fall on a
    // mark, between marks, on a block's first and last line, before all and past all.
    std::set<int64_t> all;
    for (int64_t line = 10; line < 10 + 3 * 3 * CBookmarks::kBlockMarks; line += 3)
        all.insert(line);
    const int64_t blockFirst = 10 + 3 * CBookmarks::kBlockMarks;
    const int64_t cuts[] = {blockFirst + 3, blockFirst + 1, blockFirst, blockFirst - 3, 11, 10, 0, *all.rbegin() + 1, *all.rbegin()};
    for (int64_t cut : cuts) {
        SCOPED_TRACE(cut);
        CBookmarks marks;
        for (int64_t line : all)
            marks.Set(line);
        std::set<int64_t> ref(all.begin(), all.lower_bound(cut));
        EXPECT_EQ(marks.Truncate(cut), ref.size() < all.size());
        ExpectAgrees(marks, ref);
        // A mark set after the cut goes on from it.
        EXPECT_TRUE(marks.Set(cut + 5));
        ref.insert(cut + 5);
        ExpectAgrees(marks, ref);
    }
}
