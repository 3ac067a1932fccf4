/*
 * Copies the low offset words, step rows and continuation bits of a row range out of the document,
 * then answers from that copy alone. LineAt bisects over Offset, which joins both tables into a
 * 64-bit offset.
 */
#include "search/line_starts.h"

#include <algorithm>

#include "document/doc.h"

CLineStarts::CLineStarts(const CDoc& doc, int first, int last)
    : m_nFirst(first), m_aLow(doc.m_pLineTop + first, doc.m_pLineTop + last + 1), m_aHighStart(doc.m_aHighStart)
{
    // Most files have no long line: their rows cost no bits.
    if (doc.m_marks.Before(last + 1) == doc.m_marks.Before(first))
        return;
    m_aContinues.assign(static_cast<size_t>(last - first) / 64 + 1, 0);
    for (int i = first; i <= last; ++i)
        if (doc.ContinuesLine(i))
            m_aContinues[static_cast<size_t>(i - first) / 64] |= uint64_t{1} << ((i - first) % 64);
}

CLineStarts::CLineStarts(int first, std::vector<uint32_t> low, std::vector<int> highStart)
    : m_nFirst(first), m_aLow(std::move(low)), m_aHighStart(std::move(highStart))
{
}

int64_t CLineStarts::Offset(int i) const
{
    // Counts the steps that begin at or before row i: with steps at rows 500 and 900, row 500
    // gives 1, and a low word of 16 makes 4294967312.
    const int64_t step = std::upper_bound(m_aHighStart.begin(), m_aHighStart.end(), i) - m_aHighStart.begin();
    return (step << 32) | m_aLow[i - m_nFirst];
}

int CLineStarts::LineAt(int64_t offset, int lo, int hi) const
{
    // Offsets grow with the row: the first row past offset, less one.
    while (lo + 1 < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (Offset(mid) <= offset)
            lo = mid;
        else
            hi = mid;
    }
    // A range of one row or none returns lo untested.
    return lo;
}
