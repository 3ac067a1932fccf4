// Reading the text of one time stamp: the readers of each kind, and the
// search for the first stamp of a kind near a line's start. No allocation,
// no locale: bytes are compared as ASCII, month names in English.
#pragma once

#include <cstdint>

#include "timestamp/local_zone.h"
#include "timestamp/stamp_format.h"

// What a stamp says of its zone.
enum class StampZoneKind : uint8_t {
    Local,      // nothing: the wall time where the log was written, taken as ours
    Offset,     // an offset from UTC (Z, UTC, +09:00, +0900)
    TimeOfDay,  // no date at all: a time within an unnamed day
};

struct StampZone {
    StampZoneKind kind = StampZoneKind::Local;
    int offset = 0;  // seconds east of UTC, for Offset
    bool operator==(const StampZone&) const = default;
};

// The fields of one stamp as written; year is 0 for syslog (which has none)
// until the parser gives it one, and for a time of day.
struct StampFields {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
    int micros = 0;
    int64_t epochMicros = 0;  // the epoch kinds' value
    StampZone zone;
    bool journalShape = false;  // ISO with T, whole seconds and an offset without a colon
};

// Reads a stamp of kind that begins at p (before end); the bytes it takes, 0
// when none begins there. JournalIso reads as Iso8601.
int ReadStamp(StampKind kind, const char* p, const char* end, StampFields& f);

// Where the first stamp of kind in line (n bytes) begins, at most reach bytes
// in and not right after a letter or a digit; column is tried first. -1: none.
// O(1) when the stamp is at column, O(reach) otherwise.
int FindStamp(StampKind kind, const char* line, int n, int column, int reach, StampFields& f);

// The microseconds since the epoch of a stamp of kind (for TimeOfDay, since
// midnight); local wall times through local.
int64_t StampMicros(StampKind kind, const StampFields& f, CLocalZone& local);
