/*
 * Folds a file's listed lines into a fixed array of buckets and maps between buckets, lines and a
 * strip's pixel rows. Add notes the lowest line of each bucket it touches and lengthens the file
 * through SetLineCount, which coarsens the array with MergeTo once the lines no longer fit. The
 * row functions work from the line count and shift alone, so their answers go stale when either
 * changes.
 */
#include "view/overview_buckets.h"

#include <algorithm>

namespace {

int64_t CeilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }

}  // namespace

COverviewBuckets::COverviewBuckets() : m_aFirst(kBuckets, -1) {}

int COverviewBuckets::ShiftFor(int64_t lines)
{
    int shift = 0;
    // The last line's index decides: 16384 lines fit at shift 0, 16385 need shift 1.
    while (((lines - 1) >> shift) >= kBuckets)
        ++shift;
    return shift;
}

void COverviewBuckets::MergeTo(int shift)
{
    for (; m_nShift < shift; ++m_nShift) {
        // Merging in place is sound from the front: bucket b is written only after 2b and 2b + 1
        // are read.
        for (int64_t b = 0; b < kBuckets / 2; ++b) {
            const int64_t lower = m_aFirst[2 * b], upper = m_aFirst[2 * b + 1];
            if (lower >= 0 && upper >= 0)
                --m_nFilled;
            m_aFirst[b] = lower >= 0 ? lower : upper;
        }
        std::fill(m_aFirst.begin() + kBuckets / 2, m_aFirst.end(), -1);
    }
}

void COverviewBuckets::SetLineCount(int64_t lines)
{
    lines = std::max<int64_t>(lines, 0);
    if (lines >= m_nLines) {
        m_nLines = lines;
        // The shift cannot drop here, as merged buckets cannot be split again.
        MergeTo(std::max(m_nShift, ShiftFor(lines)));
        return;
    }
    // Taken before the count changes, so the loop reaches the old tail.
    const int64_t used = BucketsInUse();
    m_nLines = lines;
    // A bucket whose first listed line lies past the end holds no line before it.
    for (int64_t b = lines >> m_nShift; b < used; ++b)
        if (m_aFirst[b] >= lines) {
            m_aFirst[b] = -1;
            --m_nFilled;
        }
    if (IsEmpty())
        m_nShift = ShiftFor(lines);
}

void COverviewBuckets::Clear()
{
    std::fill(m_aFirst.begin(), m_aFirst.end(), -1);
    m_nFilled = 0;
    m_nShift = ShiftFor(m_nLines);
}

void COverviewBuckets::Add(std::span<const uint32_t> lines)
{
    const size_t n = lines.size();
    for (size_t i = 0; i < n;) {
        const int64_t line = lines[i];
        if (line >= m_nLines)
            SetLineCount(line + 1);
        // Computed after SetLineCount, which may have raised the shift.
        const int64_t b = line >> m_nShift;
        if (m_aFirst[b] < 0) {
            m_aFirst[b] = line;
            ++m_nFilled;
        } else if (line < m_aFirst[b]) {
            m_aFirst[b] = line;
        }
        // The rest of this bucket's lines: found by doubling steps, then halving.
        const int64_t next = (b + 1) << m_nShift;
        // If the next bucket starts at index 6 and i is 0, from goes 1, 2, 4, index 7 ends the
        // doubling, and the halving searches 4 to 6.
        size_t from = i + 1, step = 1;
        while (from + step <= n && lines[from + step - 1] < next) {
            from += step;
            step *= 2;
        }
        const auto to = static_cast<std::ptrdiff_t>(std::min(n, from + step - 1));
        i = static_cast<size_t>(std::lower_bound(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.begin() + to, next) -
                                lines.begin());
    }
}

int64_t COverviewBuckets::FirstInRange(int64_t from, int64_t to) const
{
    for (int64_t b = std::max<int64_t>(from, 0); b < std::min(to, kBuckets); ++b)
        if (m_aFirst[b] >= 0)
            return m_aFirst[b];
    return -1;
}

std::pair<int64_t, int64_t> COverviewBuckets::BucketsOfRow(int y, int height) const
{
    const int64_t used = BucketsInUse();
    if (used == 0 || height <= 0)
        return {0, 0};
    // With 10 buckets on 4 rows, row 1 gets buckets 3 and 4, and RowsOfBucket puts both back on
    // row 1.
    if (used > height)
        return {CeilDiv(int64_t{y} * used, height), CeilDiv(int64_t{y + 1} * used, height)};
    const int64_t b = int64_t{y} * used / height;
    return {b, b + 1};
}

std::pair<int, int> COverviewBuckets::RowsOfBucket(int64_t bucket, int height) const
{
    const int64_t used = BucketsInUse();
    if (used == 0 || height <= 0)
        return {0, 0};
    if (used > height) {
        const auto row = static_cast<int>(bucket * height / used);
        return {row, row + 1};
    }
    return {static_cast<int>(CeilDiv(bucket * height, used)), static_cast<int>(CeilDiv((bucket + 1) * height, used))};
}

std::pair<int64_t, int64_t> COverviewBuckets::LinesOfRow(int y, int height) const
{
    const auto [first, end] = BucketsOfRow(y, height);
    return {std::min(first << m_nShift, m_nLines), std::min(end << m_nShift, m_nLines)};
}
