// The one pass's rule of rows over a text that comes in chunks, in order:
// a row after every line end, and a line longer than a row cut where
// document/line_cut.h says. The index's one pass over a file feeds it the
// file's chunks; the pass over a compressed file, the chunks it decompresses.
//
// The chunks go into one buffer, after room for the unfinished line (less
// than kLineBuffer bytes), which moves there before the next chunk; so a
// chunk is scanned where it lies and never copied again.
#pragma once

#include <cstdint>
#include <cstring>

#include "document/eol_scan.h"
#include "document/line_cut.h"
#include "document/line_text.h"
#include "text/charset.h"

// Rows: Line(end) for a row after a line end, Piece(end) for a row that
// continues a cut line, each false when no more rows can be taken.
template <class Rows>
class CRowFeed {
public:
    // buf: kLineBuffer bytes of room and after them chunk bytes, the most a
    // chunk may hold; from: the text offset of the first chunk's first byte.
    CRowFeed(Rows& rows, char* buf, int64_t from, char eol, Encoding encoding)
        : m_rows(rows), m_buf(buf), m_base(from - kLineBuffer), m_eol(eol), m_encoding(encoding)
    {
    }

    // Where the next chunk goes, and the text offset of its first byte.
    char* Room() const { return m_buf + kLineBuffer; }
    int64_t RoomOffset() const { return m_base + static_cast<int64_t>(m_have); }
    // For the first chunk, once its bytes decided them: the line-end byte,
    // the encoding, and where in it line 0's text begins.
    void Decide(char eol, Encoding encoding, size_t textStart)
    {
        m_eol = eol;
        m_encoding = encoding;
        m_start += textStart;
    }

    // The got bytes put at Room(): their rows. False once a row was refused.
    bool Take(size_t got)
    {
        m_have = kLineBuffer + got;
        EolScan eols(m_buf + m_scan, m_have - m_scan, m_eol);
        for (;;) {
            const char* end = eols.Next();
            if (!end) {
                // So far without a line end: whatever is surely too long for
                // one line becomes lines of its own, 8190 bytes at most each
                // (the last byte may be the CR of a line end).
                if (!Cut(m_have - 1))
                    return false;
                m_scan = m_have;
                break;
            }
            const size_t at = end - m_buf;
            // Only a line longer than a row can need cutting; its CR before
            // the LF is no text.
            if (at - m_start > kMaxLineText) [[unlikely]]
                if (!Cut(at - (m_eol == '\n' && m_buf[at - 1] == '\r')))
                    return false;
            m_start = m_scan = at + 1;
            if (!m_rows.Line(m_base + static_cast<int64_t>(m_start)))
                return false;
        }
        const size_t tail = m_have - m_start;  // less than kLineBuffer
        std::memmove(m_buf + kLineBuffer - tail, m_buf + m_start, tail);
        m_base += static_cast<int64_t>(m_have - kLineBuffer);
        m_scan = kLineBuffer - (m_have - m_scan);
        m_start = kLineBuffer - tail;
        m_have = kLineBuffer;
        return true;
    }

    // The text ended: the last line, which has no line end, gets its end
    // entry two bytes past the text's end, where a CR LF would put it.
    bool Finish()
    {
        if (!Cut(m_have))
            return false;
        return m_have <= m_start || m_rows.Line(End() + 2);
    }

    // Where the text fed so far ends.
    int64_t End() const { return m_base + static_cast<int64_t>(m_have); }

private:
    // Cuts the line at m_start while more than one row's text is left before textEnd.
    bool Cut(size_t textEnd)
    {
        int64_t at = m_base + static_cast<int64_t>(m_start);
        const bool ok = CutLongLine(
            m_encoding, &at, m_base + static_cast<int64_t>(textEnd), [&](int64_t offset) { return m_buf + (offset - m_base); },
            [&](int64_t row) { return m_rows.Piece(row); });
        m_start = static_cast<size_t>(at - m_base);
        return ok;
    }

    Rows& m_rows;
    char* const m_buf;
    int64_t m_base;  // the text offset of m_buf[0]
    size_t m_have = kLineBuffer, m_start = kLineBuffer, m_scan = kLineBuffer;
    char m_eol;
    Encoding m_encoding;
};
