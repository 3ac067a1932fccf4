// Wall times converted through the zone cache against a search over the
// instants themselves, around every change of offset in a year, in zones
// whose clocks move by an hour, by half an hour and at odd seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "stamp_fixture.h"
#include "timestamp/local_zone.h"

namespace {

// The first instant whose wall time is wall; for a wall time that never
// occurs, the instant the offset before the change gives it.
int64_t Expected(int64_t wall)
{
    const int64_t before = CLocalZone::OffsetAt(wall - 2 * 86400);
    const int64_t after = CLocalZone::OffsetAt(wall + 2 * 86400);
    int64_t best = INT64_MAX;
    for (int64_t offset : {before, after}) {
        const int64_t t = wall - offset;
        if (t + CLocalZone::OffsetAt(t) == wall)
            best = std::min(best, t);
    }
    return best != INT64_MAX ? best : wall - before;
}

// The instants of 2026 at which the offset changes.
std::vector<int64_t> Changes()
{
    std::vector<int64_t> changes;
    const int64_t start = Utc("2026-01-01 00:00:00") / 1000000;
    for (int64_t t = start; t < start + 366 * 86400; t += 60)
        if (CLocalZone::OffsetAt(t) != CLocalZone::OffsetAt(t + 60)) {
            int64_t low = t, high = t + 60;
            while (high - low > 1) {
                const int64_t mid = low + (high - low) / 2;
                (CLocalZone::OffsetAt(mid) == CLocalZone::OffsetAt(t) ? low : high) = mid;
            }
            changes.push_back(high);
        }
    return changes;
}

}  // namespace

TEST(LocalZone, WallTimesAroundEveryChangeAreExact)
{
    const char* zones[] = {
        "EST5EDT,M3.2.0,M11.1.0",  "CET-1CEST,M3.5.0,M10.5.0/3", "AEST-10AEDT,M10.1.0,M4.1.0/3",
        "LHST-10:30LHDT-11,M10.1.0,M4.1.0", "ODD3ODDX2,M3.2.0/1:17:23,M11.1.0/2:43:07", "JST-9",
    };
    for (const char* tz : zones) {
        SCOPED_TRACE(tz);
        UseZone(tz);
        const std::vector<int64_t> changes = Changes();
        EXPECT_EQ(changes.size(), std::string(tz) == "JST-9" ? 0u : 2u);
        std::vector<int64_t> walls;
        for (int64_t change : changes) {
            const int64_t wall = change + CLocalZone::OffsetAt(change - 1);
            for (int64_t w = wall - 3 * 3600; w <= wall + 3 * 3600; w += 13)
                walls.push_back(w);
            for (int64_t d = -1; d <= 1; ++d)  // the instants either side of the change
                walls.push_back(change + d + CLocalZone::OffsetAt(change + d));
        }
        walls.push_back(Utc("2026-06-15 12:00:00") / 1000000);
        // In order, as a log reads, then shuffled, as a search probes.
        CLocalZone zone;
        for (int64_t w : walls)
            ASSERT_EQ(zone.ToUtc(w), Expected(w)) << w;
        std::shuffle(walls.begin(), walls.end(), std::mt19937(7));
        for (int64_t w : walls)
            ASSERT_EQ(zone.ToUtc(w), Expected(w)) << w;
    }
}
