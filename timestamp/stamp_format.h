// The kinds of time stamp a log's lines may carry, their names for the
// status line and the menu, and a file's format: which kind, and where in a
// line its stamp begins.
#pragma once

#include <cstdint>

// What a line's stamp is read as, for the order of the file's lines.
enum class StampKind : uint8_t {
    None,          // lines are not read for a time
    Iso8601,       // 2026-12-01 10:00:00.123, 2026-12-01T10:00:00Z, +09:00, +0900, comma decimals
    JournalIso,    // 2026-12-01T10:00:00+0100 (the journal's short-iso), read as ISO 8601
    Syslog,        // Dec  1 10:00:00, the year from the file's time
    CommonLog,     // [01/Dec/2026:10:00:00 +0000], as web servers log requests
    TimeOfDay,     // 10:00:00.123 alone: orders within its day
    EpochSeconds,  // 1733047200[.123] at a line's start
    EpochMillis,   // 1733047200123[.5] at a line's start
};

// Every kind but None, in the order a menu lists them.
inline constexpr StampKind kStampKinds[] = {
    StampKind::Iso8601,   StampKind::JournalIso,   StampKind::Syslog,      StampKind::CommonLog,
    StampKind::TimeOfDay, StampKind::EpochSeconds, StampKind::EpochMillis,
};

// The kind's name as the user sees it (UTF-8); None's is the menu's "off".
const char* StampKindName(StampKind kind);

// A line's stamp, in microseconds since the epoch (a time of day alone: since
// its midnight), or kNoStamp for a line that carries none.
constexpr int64_t kNoStamp = INT64_MIN;

// Where a file's stamps stand: the first stamp of the kind that begins at
// most reach bytes into a line, looked for at column first, where most of
// the file's first lines have it. A prefix before the stamp (a host, a level,
// a bracket, a thread name) may vary in length up to reach.
struct StampFormat {
    StampKind kind = StampKind::None;
    int column = 0;
    int reach = 0;

    bool IsOn() const { return kind != StampKind::None; }
    bool operator==(const StampFormat&) const = default;
};
