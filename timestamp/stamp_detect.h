// Finding a file's time-stamp format from its first lines.
//
// Each line is looked at in its first kDetectReach bytes for the stamp of
// every kind; the stamp that begins first counts for its kind (a dated kind
// before a time of day at the same place). The kind that most of the lines
// with a stamp agree on is the file's, found on two lines at least (or the
// only line); lines without a stamp are allowed, they continue the record
// above. The format's column is where most of its stamps begin, and its
// reach the furthest any began, and a little more for prefixes that vary.
//
// At most kDetectLines lines and kDetectBytes bytes of them are looked at,
// whatever is handed over, so a detection costs well under a millisecond
// whatever the file.
#pragma once

#include <span>
#include <string_view>

#include "timestamp/stamp_format.h"

constexpr int kDetectLines = 500;
constexpr int kDetectBytes = 64 * 1024;
constexpr int kDetectReach = 160;  // how far into a line a stamp may begin
constexpr int kReachSlack = 16;    // added to the furthest start seen

// The format of the lines (each line's bytes without its line end), or a
// format that is off when no kind is agreed on.
StampFormat DetectStampFormat(std::span<const std::string_view> lines);

// The user's choice of kind, placed where the lines carry it; where none
// does, looked for anywhere within kDetectReach.
StampFormat PlaceStampFormat(StampKind kind, std::span<const std::string_view> lines);
