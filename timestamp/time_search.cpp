#include "timestamp/time_search.h"

#include <algorithm>
#include <climits>

namespace {

// The probes so far: the stamps below the target meet rows that only grow,
// those at or above it rows that only shrink, so a step backwards shows as a
// stamp out of line with the last of its side.
struct Probes {
    int64_t lastBelow = INT64_MIN;
    int64_t lastAbove = INT64_MAX;
    bool unordered = false;

    bool Below(int64_t stamp, int64_t target)
    {
        if (stamp >= target) {
            unordered |= stamp > lastAbove;
            lastAbove = stamp;
            return false;
        }
        unordered |= stamp < lastBelow;
        lastBelow = stamp;
        return true;
    }
};

}  // namespace

TimeSearch FindTime(int rows, int64_t target, const RowStampFn& stampOf, int reach)
{
    Probes probes;
    int low = 0, high = rows;  // the row sought lies in [low, high]; high is stamped at or after the target, or rows
    while (low < high) {
        const int mid = low + (high - low) / 2;
        const int ahead = std::min(high, mid + std::max(reach, 1));
        int row = mid;
        int64_t stamp = kNoStamp;
        for (; row < ahead && (stamp = stampOf(row)) == kNoStamp; ++row) {
        }
        if (stamp != kNoStamp) {
            if (probes.Below(stamp, target))
                low = row + 1;
            else
                high = row;
            continue;
        }
        // Nothing stamped in [mid, ahead): the nearest stamp behind decides.
        const int behind = std::max(low, mid - reach);
        for (row = mid - 1; row >= behind && (stamp = stampOf(row)) == kNoStamp; --row) {
        }
        if (stamp != kNoStamp && !probes.Below(stamp, target))
            high = row;
        else
            low = ahead;
    }
    return {high, probes.unordered};
}
