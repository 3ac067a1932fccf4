// A copy of part of the document's line index, for readers off the
// user-interface thread, which must not touch the document itself.
//
// Layout, as in the document: the low 32 bits of the start of every line
// first .. last (last is the end entry of the line before it), 4 bytes a
// line, plus the lines at which each 4 GiB step of the file begins.
#pragma once

#include <cstdint>
#include <vector>

class CDoc;

class CLineStarts {
public:
    // Lines first .. last of doc's index (last may be doc.m_nLines, the end).
    CLineStarts(const CDoc& doc, int first, int last);
    // From the parts themselves: the low words of lines first.. and the steps.
    CLineStarts(int first, std::vector<uint32_t> low, std::vector<int> highStart);

    int First() const { return m_nFirst; }
    int Last() const { return m_nFirst + static_cast<int>(m_aLow.size()) - 1; }
    // The offset of line i, First() <= i <= Last().
    int64_t Offset(int i) const;
    // The line of [lo, hi) that holds offset: the last one starting at or before it.
    int LineAt(int64_t offset, int lo, int hi) const;

private:
    int m_nFirst;
    std::vector<uint32_t> m_aLow;
    std::vector<int> m_aHighStart;
};
