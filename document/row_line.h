// Row and line numbers as types of their own. The index holds rows; a line
// longer than a row holds is kept as several rows, so a line number and a
// row number of the same text differ after the first long line. Where one
// crosses a function boundary it has its type, so that a row cannot be
// passed where a line is meant: construction is explicit, they compare with
// their own kind only, and a count of rows or lines moves them.
#pragma once

#include <compare>

template <class Kind>
class CNumber {
public:
    constexpr CNumber() = default;
    constexpr explicit CNumber(int n) : m_n(n) {}

    // The 0-based number, for the arithmetic inside one function.
    constexpr int Get() const { return m_n; }

    friend constexpr auto operator<=>(CNumber, CNumber) = default;
    friend constexpr CNumber operator+(CNumber a, int n) { return CNumber(a.m_n + n); }
    friend constexpr CNumber operator-(CNumber a, int n) { return CNumber(a.m_n - n); }
    // How many rows (or lines) lie from b to a.
    friend constexpr int operator-(CNumber a, CNumber b) { return a.m_n - b.m_n; }
    constexpr CNumber& operator+=(int n) { m_n += n; return *this; }
    constexpr CNumber& operator-=(int n) { m_n -= n; return *this; }
    constexpr CNumber& operator++() { ++m_n; return *this; }
    constexpr CNumber& operator--() { --m_n; return *this; }

private:
    int m_n = 0;
};

// A row of the index: what the view paints on one screen row.
using Row = CNumber<struct RowKind>;
// A line of the file, as a line counter counts them (0-based).
using Line = CNumber<struct LineKind>;
