// Which rows continue the line of the row above: a line longer than one row
// holds is kept as several rows. One bit a row, allocated only once a row is
// marked, and a count of the marks before every block of 512 rows, so that
// rows and lines convert in O(1) one way and O(log n) the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CRowMarks {
public:
    // Marks row; rows are marked in increasing order (the index grows at its end).
    void Mark(int row);
    // Forgets the marks of rows at or past rows.
    void Truncate(int rows);
    void Clear();

    bool IsMarked(int row) const
    {
        const auto word = static_cast<std::size_t>(row) / 64;
        return row >= 0 && word < m_aBits.size() && (m_aBits[word] >> (row % 64) & 1);
    }
    // Marked rows below row.
    int Before(int row) const { return m_nMarks == 0 ? 0 : CountBefore(row); }
    // The first of rows rows that belongs to line, the line's first row; rows
    // when there is no such line.
    int FirstRowOf(int line, int rows) const;

private:
    int CountBefore(int row) const;
    static constexpr int kBlockRows = 512;
    static constexpr int kBlockWords = kBlockRows / 64;
    std::vector<uint64_t> m_aBits;
    std::vector<int> m_aBlockBefore;  // marks before each block, for the blocks that hold marks
    int m_nMarks = 0;
};
