/*
 * Holds the start offsets of a range of lines as low 32-bit halves plus the lines where the high
 * half steps up, and bisects them to find the line an offset lies in.
 */
#include "search/line_starts.h"

#include <algorithm>

#include "document/doc.h"

CLineStarts::CLineStarts(const CDoc& doc, int first, int last)
    : m_nFirst(first), m_aLow(doc.m_pLineTop + first, doc.m_pLineTop + last + 1), m_aHighStart(doc.m_aHighStart)
{
}

CLineStarts::CLineStarts(int first, std::vector<uint32_t> low, std::vector<int> highStart)
    : m_nFirst(first), m_aLow(std::move(low)), m_aHighStart(std::move(highStart))
{
}

int64_t CLineStarts::Offset(int i) const
{
    const int64_t step = std::upper_bound(m_aHighStart.begin(), m_aHighStart.end(), i) - m_aHighStart.begin();
    return (step << 32) | m_aLow[i - m_nFirst];
}

int CLineStarts::LineAt(int64_t offset, int lo, int hi) const
{
    // Offsets grow with the line: the first line past offset, less one.
    while (lo + 1 < hi) {
        // mid stays below hi, so hi is not looked up and may be one past the last line held. lo is
        // taken as starting at or before offset without a test.
        const int mid = lo + (hi - lo) / 2;
        if (Offset(mid) <= offset)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}
