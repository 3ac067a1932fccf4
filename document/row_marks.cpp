#include "document/row_marks.h"

#include <bit>
#include <cstddef>

void CRowMarks::Mark(int row)
{
    const std::size_t word = static_cast<std::size_t>(row) / 64;
    if (m_aBits.size() <= word)
        m_aBits.resize(word + 1 + m_aBits.size() / 2, 0);
    // Marks come in order, so every mark so far lies in an earlier block.
    while (m_aBlockBefore.size() <= static_cast<std::size_t>(row / kBlockRows))
        m_aBlockBefore.push_back(m_nMarks);
    const uint64_t bit = uint64_t{1} << (row % 64);
    if (!(m_aBits[word] & bit)) {
        m_aBits[word] |= bit;
        ++m_nMarks;
    }
}

void CRowMarks::Truncate(int rows)
{
    if (m_nMarks == 0)
        return;
    m_nMarks = Before(rows);
    const std::size_t word = static_cast<std::size_t>(rows) / 64;
    if (word < m_aBits.size()) {
        m_aBits[word] &= (uint64_t{1} << (rows % 64)) - 1;
        for (std::size_t i = word + 1; i < m_aBits.size(); ++i)
            m_aBits[i] = 0;
    }
    if (m_aBlockBefore.size() > static_cast<std::size_t>(rows / kBlockRows) + 1)
        m_aBlockBefore.resize(rows / kBlockRows + 1);
}

void CRowMarks::Clear()
{
    m_aBits.clear();
    m_aBits.shrink_to_fit();
    m_aBlockBefore.clear();
    m_aBlockBefore.shrink_to_fit();
    m_nMarks = 0;
}

int CRowMarks::CountBefore(int row) const
{
    if (row <= 0)
        return 0;
    const std::size_t block = static_cast<std::size_t>(row) / kBlockRows;
    if (block >= m_aBlockBefore.size())
        return m_nMarks;
    int n = m_aBlockBefore[block];
    const std::size_t word = static_cast<std::size_t>(row) / 64;
    for (std::size_t i = block * kBlockWords; i < word && i < m_aBits.size(); ++i)
        n += std::popcount(m_aBits[i]);
    if (word < m_aBits.size() && row % 64)
        n += std::popcount(m_aBits[word] & ((uint64_t{1} << (row % 64)) - 1));
    return n;
}

int CRowMarks::FirstRowOf(int line, int rows) const
{
    if (line <= 0)
        return 0;
    if (m_nMarks == 0)
        return line < rows ? line : rows;
    // Rows below r hold r - Before(r) line starts; the first row of line is
    // the least r with line + 1 starts up to and including it.
    int lo = line, hi = rows;  // the answer lies in [lo, hi]
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (mid + 1 - Before(mid + 1) > line)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}
