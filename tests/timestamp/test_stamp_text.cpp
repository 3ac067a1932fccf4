// A stamp's text as the status line and the jump's box show it: in the frame
// its line gave it, and read back by the user-time rules as the same instant.
#include <gtest/gtest.h>

#include "stamp_fixture.h"
#include "timestamp/stamp_text.h"
#include "timestamp/user_time.h"

TEST(StampText, ShowsTheStampInItsLinesFrameAndReadsBackAsTheSameInstant)
{
    UseZone("JST-9");
    const StampZone local{};
    const StampZone utc{StampZoneKind::Offset, 0};
    const StampZone westOfUtc{StampZoneKind::Offset, -(3 * 3600 + 30 * 60)};
    const StampZone dayless{StampZoneKind::TimeOfDay, 0};
    struct Case {
        int64_t stamp;
        StampZone zone;
        const char* text;
    } const cases[] = {
        {Utc("2026-12-01 01:00:00"), local, "2026-12-01 10:00:00 +09:00"},
        {Utc("2026-12-31 15:30:00.25"), local, "2027-01-01 00:30:00.250 +09:00"},
        {Utc("2026-12-01 10:00:00.000001"), utc, "2026-12-01 10:00:00.000001 +00:00"},
        {Utc("2026-12-01 02:00:00"), westOfUtc, "2026-11-30 22:30:00 -03:30"},
        {Utc("1969-12-31 23:59:59.5"), utc, "1969-12-31 23:59:59.500 +00:00"},
        {(10 * 3600 + 5) * int64_t{1000000} + 123000, dayless, "10:00:05.123"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StampText(c.stamp, c.zone), c.text);
        const UserTime back = ParseUserTime(StampText(c.stamp, c.zone, false), c.stamp, c.zone);
        ASSERT_TRUE(back.ok) << back.error;
        EXPECT_EQ(back.stamp, c.stamp);
    }
}
