#include "search/plain.h"

#include <algorithm>
#include <cstring>

#include "text/charset.h"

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

int FindPlainForward(Encoding enc, const char* text, int len, int startCol, std::string_view find)
{
    const int n = static_cast<int>(find.size());
    if (n == 0 || startCol < 0 || len - startCol < n)
        return -1;
    // known: a position known to begin a character on the walk from startCol.
    int known = startCol;
    int from = startCol;
    const int last = len - n;  // the last column where find still fits
    while (from <= last) {
        auto* hit = static_cast<const char*>(std::memchr(text + from, find[0], last - from + 1));
        if (!hit)
            return -1;
        const int p = static_cast<int>(hit - text);
        if (BeginsChar(enc, text, len, known, p) && MatchesAt(text, p, find))
            return p;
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
