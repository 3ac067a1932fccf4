#include "timestamp/local_zone.h"

#include <climits>
#include <ctime>

namespace {

// How far from a bucket's first instant a change that concerns it may lie:
// no zone's offset changes by more than a few hours at once.
constexpr int64_t kChangeReach = 3 * 3600;

}  // namespace

CLocalZone::CLocalZone()
{
    tzset();
    for (Hour& h : m_hours)
        h.bucket = INT64_MIN;
}

int64_t CLocalZone::OffsetAt(int64_t utc)
{
    const time_t t = static_cast<time_t>(utc);
    struct tm tm;
    return localtime_r(&t, &tm) ? tm.tm_gmtoff : 0;
}

void CLocalZone::Fill(Hour& h, int64_t bucket)
{
    const int64_t wall = bucket << 12;
    // The instant the bucket begins, by the offset found there, once refined.
    int64_t start = wall - OffsetAt(wall);
    start = wall - OffsetAt(start);
    int64_t low = start - kChangeReach;
    int64_t high = start + (int64_t(1) << 12) + kChangeReach;
    h.bucket = bucket;
    h.offsetBefore = OffsetAt(low);
    h.offsetAfter = OffsetAt(high);
    h.change = INT64_MAX;
    if (h.offsetBefore == h.offsetAfter)
        return;
    while (high - low > 1) {  // OffsetAt(low) is the offset before, OffsetAt(high) is not
        const int64_t mid = low + (high - low) / 2;
        (OffsetAt(mid) == h.offsetBefore ? low : high) = mid;
    }
    h.change = high;
}
