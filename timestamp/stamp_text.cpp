/*
 * Formats a stamp by shifting it into its own frame, splitting the result into day and clock, and
 * appending fraction and offset as needed.
 */
#include "timestamp/stamp_text.h"

#include <cstdio>
#include <cstdlib>

#include "timestamp/civil_time.h"
#include "timestamp/local_zone.h"

std::string StampText(int64_t stamp, StampZone zone, bool withZone)
{
    // Floor division keeps micros in 0..999999 before 1970 too: -500000 becomes second -1 and
    // 500000 micros.
    const int64_t seconds = FloorDiv(stamp, kMicrosPerSecond);
    const int micros = static_cast<int>(stamp - seconds * kMicrosPerSecond);
    int64_t offset = 0;
    if (zone.kind == StampZoneKind::Offset)
        offset = zone.offset;
    else if (zone.kind == StampZoneKind::Local)
        offset = CLocalZone::OffsetAt(seconds);
    const int64_t wall = seconds + offset;
    const int64_t days = FloorDiv(wall, kSecondsPerDay);
    // In 0..86399 because days was rounded down, also for a negative wall.
    const int clock = static_cast<int>(wall - days * kSecondsPerDay);

    char text[64];
    int n = 0;
    if (zone.kind != StampZoneKind::TimeOfDay) {
        const CivilDate date = CivilFromDays(days);
        n += std::snprintf(text + n, sizeof text - n, "%04d-%02d-%02d ", date.year, date.month, date.day);
    }
    n += std::snprintf(text + n, sizeof text - n, "%02d:%02d:%02d", clock / 3600, clock / 60 % 60, clock % 60);
    if (micros % 1000 != 0)
        n += std::snprintf(text + n, sizeof text - n, ".%06d", micros);
    else if (micros != 0)
        n += std::snprintf(text + n, sizeof text - n, ".%03d", micros / 1000);
    if (withZone && zone.kind != StampZoneKind::TimeOfDay) {
        // The sign is printed separately, so the digits come from the absolute value: -12600 gives
        // 210 minutes and -03:30.
        const int64_t minutes = std::llabs(offset) / 60;
        n += std::snprintf(text + n, sizeof text - n, " %c%02d:%02d", offset < 0 ? '-' : '+',
                           static_cast<int>(minutes / 60), static_cast<int>(minutes % 60));
    }
    return std::string(text, n);
}
