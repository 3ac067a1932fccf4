// A row as the search and the match list test it, and the one rule of both
// for what a match in it is. A line longer than a row holds is kept as
// several rows (document/doc.h); a row is joined with the next row of its
// line, so that a match that begins on the row and runs on across the cut
// is found from that row, and is that row's. The match list also puts the
// row before it in the same line in front, for what an expression looks
// back at.
#pragma once

#include "document/row_line.h"

struct RowText {
    const char* text = nullptr;  // zero-terminated
    int len = 0;
    int from = 0;  // the row is text[from, to): what comes before it is the row before
    int to = 0;    // and what follows, the row after
    bool startsLine = true;  // the row is its line's first
    bool endsLine = true;    // text ends where the line does
};

// The row's text (readRow(row, out) puts a row's text, as CopyLineText
// gives it, at out and returns its length) after the row before it when
// before, and before the next one when after, in buf (3 * kLineBuffer bytes).
template <class ReadRow>
RowText JoinRow(char* buf, int row, bool before, bool after, bool startsLine, bool endsLine, ReadRow&& readRow)
{
    RowText t;
    t.text = buf;
    t.from = before ? readRow(row - 1, buf) : 0;
    t.to = t.from + readRow(row, buf + t.from);
    t.len = after ? t.to + readRow(row + 1, buf + t.to) : t.to;
    t.startsLine = startsLine;
    t.endsLine = endsLine;
    return t;
}

// A line of one row, all of it.
inline RowText WholeRow(const char* text, int len) { return {text, len, 0, len, true, true}; }

// Whether a match begins on the row itself in a row text of len bytes whose
// row's own bytes are the first rowLen: find(n) looks for the first match in
// the first n bytes and leaves where it begins in start. A match that begins
// on the row after is that row's, and one of this row may still come first.
template <class Find>
bool FirstOnRow(int rowLen, int len, const int& start, Find&& find)
{
    if (!find(len))
        return false;
    return start < rowLen || len == rowLen || (find(rowLen) && start < rowLen);
}

// A match from (row, start) to (endRow, end): endRow is row + 1 for a match
// that runs on into the next row of the same line.
struct SearchHit {
    Row row;
    int start = 0;
    int end = 0;
    Row endRow;
};

// Where the match from start to end of t's text lies, t being row row's: it
// begins on the row, and ends on it or, past its end, on the next row.
inline SearchHit HitInRows(const RowText& t, Row row, int start, int end)
{
    if (end > t.to)
        return {row, start - t.from, end - t.to, row + 1};
    return {row, start - t.from, end - t.from, row};
}
