// A line's text out of the bytes of the file, the same for every reader.
#include <algorithm>
#include <cstring>

#include "document/line_text.h"
#include "text/codepage.h"

int CopyLineText(char* out, const char* p, int n, bool crLineEnds, Encoding enc)
{
    // The line end goes; a CR counts as one only before the LF, or in a CR
    // file. There a lone LF is text, which may end a piece of a long line;
    // only the CR LF of an appended line ends in one.
    if (n > 0 && p[n - 1] == '\n' && (!crLineEnds || (n > 1 && p[n - 2] == '\r'))) {
        --n;
        if (n > 0 && p[n - 1] == '\r')
            --n;
    } else if (crLineEnds && n > 0 && p[n - 1] == '\r') {
        --n;
    }
    if (n > kMaxLineText)
        n = PieceLength(enc, p, kMaxLineText);
    std::memcpy(out, p, n);
    out[n] = 0;
    // One scan finds the first zero; from there a plain pass, since a run of
    // zeros (a sparse file) would cost a call per byte.
    if (char* z = static_cast<char*>(std::memchr(out, 0, n)))
        std::replace(z, out + n, '\0', kZeroSubstitute);
    return n;
}
