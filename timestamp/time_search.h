// The first row at or after a time, by binary search over rows whose stamps
// a callback reads (the document's line reader behind it).
//
// A probe that lands on a row without a stamp steps to the nearest stamped
// row: forward first, then back, at most reach rows each way. A stretch of
// more rows than that without a stamp is taken as the tail of the record
// above it, older than the target, and the search goes on after it; so the
// row found is always at or after the target, though in such a file it may
// not be the first. Rows out of order do not stop the search: it keeps a row
// at or after the target whenever a probe met one, and says that the file is
// not ordered when two of its probes saw time step backwards.
//
// Cost: O(log rows) probes, each reading one row when most rows carry a
// stamp and at most 2 * reach rows otherwise; nothing is allocated.
#pragma once

#include <cstdint>

#include "timestamp/records.h"

constexpr int kStampStepReach = 256;

struct TimeSearch {
    int row = 0;             // the row found; rows when none is at or after the target
    bool unordered = false;  // the search saw a later row with an earlier stamp
};

TimeSearch FindTime(int rows, int64_t target, const RowStampFn& stampOf, int reach = kStampStepReach);
