// Where a line longer than a row is cut: the same for the one pass over the
// file and for the build in pieces, since where a cut falls depends only on
// the line's bytes from its start.
#pragma once

#include <cstdint>

#include "document/line_text.h"
#include "text/codepage.h"

// Cuts the line whose text runs from *start to textEnd into rows of at most
// kMaxLineText bytes, never inside a character, while more than one row's
// text is left of it. bytes(offset) gives the kMaxLineText bytes of the
// text at offset, or nullptr where they are gone; cut(offset) takes the
// start of each row a cut begins. *start is left at the start of the line's
// last row. False as soon as bytes or cut said no.
template <class Bytes, class Cut>
bool CutLongLine(Encoding encoding, int64_t* start, int64_t textEnd, Bytes&& bytes, Cut&& cut)
{
    while (textEnd - *start > kMaxLineText) {
        const char* p = bytes(*start);
        if (!p)
            return false;
        *start += PieceLength(encoding, p, kMaxLineText);
        if (!cut(*start))
            return false;
    }
    return true;
}
