#include "search/plain.h"

#include <algorithm>
#include <cstring>

#include "text/codepage.h"

namespace {

// The first byte is found with memchr, only where find still fits; the second
// byte is tested before the rest.
bool MatchesAt(const char* text, int p, std::string_view find)
{
    const int n = static_cast<int>(find.size());
    if (n == 1)
        return true;
    return text[p + 1] == find[1] && std::memcmp(text + p + 2, find.data() + 2, n - 2) == 0;
}

}  // namespace

int FindPlainForward(const char* text, int len, int startCol, std::string_view find)
{
    const int n = static_cast<int>(find.size());
    if (n == 0 || startCol < 0 || len - startCol < n)
        return -1;
    // boundary: a position known to begin a character on the walk from startCol.
    int boundary = startCol;
    int from = startCol;
    const int last = len - n;  // the last column where find still fits
    while (from <= last) {
        auto* hit = static_cast<const char*>(std::memchr(text + from, find[0], last - from + 1));
        if (!hit)
            return -1;
        const int p = static_cast<int>(hit - text);
        // The lead-byte values right before p pair up into characters from the
        // known boundary on: an even run means p begins a character.
        int q = p;
        while (q > boundary && IsLeadByte(static_cast<unsigned char>(text[q - 1])))
            --q;
        if ((p - q) % 2 == 0) {
            if (MatchesAt(text, p, find))
                return p;
            boundary = p;
        } else {
            boundary = p + 1;  // p is a second byte, so the next byte begins a character
        }
        from = p + 1;
    }
    return -1;
}

int FindPlainBackward(const char* text, int len, int startCol, std::string_view find)
{
    const int n = static_cast<int>(find.size());
    if (n == 0 || startCol < 0 || len < n)
        return -1;
    int col = std::min(startCol, len - n);
    while (col >= 0) {
        auto* hit = static_cast<const char*>(memrchr(text, find[0], col + 1));
        if (!hit)
            return -1;
        const int p = static_cast<int>(hit - text);
        if (MatchesAt(text, p, find))
            return p;
        col = p - 1;
    }
    return -1;
}
