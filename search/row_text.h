// A row as the match list tests it. A line longer than a row holds is kept
// as several rows (document/doc.h); like the search, the list joins a row
// with the next row of its line, so that a match that begins on the row and
// runs on across the cut is found from that row. The row before it in the
// same line goes in front, for what an expression looks back at.
#pragma once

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
