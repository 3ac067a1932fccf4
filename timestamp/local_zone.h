// Local wall-clock time to seconds since the epoch, for stamps that carry no
// zone, without a call into the C library per line.
//
// A small direct-mapped cache holds, for each of the last 64 spans of wall
// time asked about (4096 s each, a little over an hour), the zone's offset
// before and after the one change the span may hold and the instant of that
// change (none for almost every span). A hit costs a shift, a compare and a
// subtraction; a miss asks localtime_r a few times (about 20 when the span
// holds a change, found by bisection), so a log read in order misses about
// once an hour of its time. The answers are exact
// around daylight-saving changes, including changes at odd minutes: a wall
// time that occurs twice (the hour the clocks go back) is taken as its first
// occurrence, and one that never occurs (the hour they skip) as the offset
// before the change gives it, as the clock on the wall would have read on.
//
// The zone is the process's (TZ) as the object first meets it; one object per
// thread, since a lookup may fill the cache.
#pragma once

#include <cstdint>

class CLocalZone {
public:
    CLocalZone();
    // Seconds since the epoch of the wall time wall (seconds since
    // 1970-01-01 00:00 on the local calendar).
    int64_t ToUtc(int64_t wall)
    {
        const int64_t hour = wall >> 12;  // buckets of 4096 s: one per wall hour or two
        Hour& h = m_hours[hour & (kHours - 1)];
        if (h.bucket != hour)
            Fill(h, hour);
        const int64_t before = wall - h.offsetBefore;
        if (before < h.change)
            return before;
        const int64_t after = wall - h.offsetAfter;
        return after >= h.change ? after : before;
    }
    // The zone's offset from UTC at the instant utc, in seconds east.
    static int64_t OffsetAt(int64_t utc);

private:
    static constexpr int kHours = 64;
    struct Hour {
        int64_t bucket;
        int64_t offsetBefore;
        int64_t offsetAfter;
        int64_t change;  // first instant of offsetAfter; INT64_MAX: none in this bucket
    };
    void Fill(Hour& h, int64_t bucket);
    Hour m_hours[kHours];
};
