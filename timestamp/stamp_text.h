// A stamp as the user reads it, in the status line and in the box of the
// jump to a time: ISO 8601 with a space before the time, in the frame its
// line gave it, so that the text typed back reads as the same instant.
//   2026-12-01 10:00:00.123 +09:00   (a zone's offset, or ours for a local time)
//   10:00:00.250                     (a time of day alone)
// The fraction shows to the millisecond, or to the microsecond where the
// stamp has one; none for a whole second.
#pragma once

#include <cstdint>
#include <string>

#include "timestamp/stamp_scan.h"

// zone: what the stamp's line said of its zone; withZone: the offset after
// the time (a time of day has none).
std::string StampText(int64_t stamp, StampZone zone, bool withZone = true);
