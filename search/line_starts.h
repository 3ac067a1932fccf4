// A copy of part of the document's line index, for readers off the
// user-interface thread, which must not touch the document itself.
//
// Layout, as in the document: the low 32 bits of the start of every row
// first .. last (last is the end entry of the row before it), 4 bytes a
// row, plus the rows at which each 4 GiB step of the file begins; and, only
// where a row of the range continues a long line, one bit a row saying which.
#pragma once

#include <cstdint>
#include <vector>

class CDoc;

class CLineStarts {
public:
    // Rows first .. last of doc's index (last may be doc.m_nLines, the end).
    CLineStarts(const CDoc& doc, int first, int last);
    // From the parts themselves: the low words of rows first.. and the steps;
    // no row continues a line.
    CLineStarts(int first, std::vector<uint32_t> low, std::vector<int> highStart);

    int First() const { return m_nFirst; }
    int Last() const { return m_nFirst + static_cast<int>(m_aLow.size()) - 1; }
    // The offset of row i, First() <= i <= Last().
    int64_t Offset(int i) const;
    // The row of [lo, hi) that holds offset: the last one starting at or before it.
    int LineAt(int64_t offset, int lo, int hi) const;
    // Row i holds the middle or the end of a line that began on a row above
    // (as the document's marks say); false outside First() .. Last().
    bool Continues(int i) const
    {
        const auto bit = static_cast<uint64_t>(i - m_nFirst);
        return i >= m_nFirst && bit / 64 < m_aContinues.size() && (m_aContinues[bit / 64] >> (bit % 64) & 1);
    }

private:
    int m_nFirst;
    std::vector<uint32_t> m_aLow;
    std::vector<int> m_aHighStart;
    std::vector<uint64_t> m_aContinues;  // from row m_nFirst on; empty when no row of the range continues a line
};
