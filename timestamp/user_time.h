// The time the user types to jump to, read against a reference stamp (the
// caret's line):
//   10:00  10:00:30  10:00:30.250     a time of day, on the reference's date
//   2026-12-01 10:00:00  2026-12-01T10:00  2026-12-01   a date and a time
//   -5m  +1h  +90s  -2d  +1h30m       relative to the reference (s, m, h, d)
// A date and time is read in the reference's frame: at its offset when its
// stamp had one, as local time when it had none; Z or an offset typed after
// the time overrides that. Full-width digits and signs read as ASCII ones.
// Errors say what is wrong, in Japanese.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "timestamp/stamp_scan.h"

struct UserTime {
    bool ok = false;
    int64_t stamp = 0;  // microseconds, as the stamp parser gives them
    std::string error;  // when not ok (UTF-8)
};

// reference: the reference's stamp, kNoStamp when there is none; zone: what
// its stamp said of its zone. O(length of text); a date and time in local
// time costs a few calls of localtime_r.
UserTime ParseUserTime(std::string_view text, int64_t reference, StampZone zone);
