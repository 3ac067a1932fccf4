#include "search/search.h"

#include <algorithm>
#include <cstring>

#include "document/doc.h"

namespace {

int Length(const char* buf) { return static_cast<int>(std::strlen(buf)); }

}  // namespace

SearchResult SearchForward(CDoc& doc, int line, int col, CSearchHost& host, SearchHit* hit)
{
    const int lines = doc.m_nLines;
    char buf[kLineBuffer];
    // A document reset meanwhile may have fewer lines than noted at the start.
    for (int n = 0; line < std::min(lines, doc.m_nLines); ++n, ++line, col = 0) {
        doc.ReadLine(buf, line);
        // One pass finds the first byte of a match, or shows there is none.
        const char first = host.FirstByte();
        const char* candidate = first ? std::strchr(buf, first) : buf;
        if (candidate) {
            const int len = static_cast<int>(candidate - buf) + Length(candidate);
            int start = 0, end = 0;
            if (host.MatchForward(buf, len, std::min(col, len), &start, &end)) {
                *hit = {line, start, end};
                return SearchResult::Found;
            }
        }
        if (n % kProgressLines == 0 && !host.Progress(line))
            return SearchResult::Stopped;
    }
    return SearchResult::NotFound;
}

SearchResult SearchBackward(CDoc& doc, int line, int col, CSearchHost& host, SearchHit* hit)
{
    if (line < 0)
        return SearchResult::NotFound;
    char buf[kLineBuffer];
    if (!doc.ReadLine(buf, line))
        return SearchResult::NotFound;
    int len = Length(buf);
    for (int changes = 0;; ++changes) {
        int start = 0, end = 0;
        if (col >= 0 && host.MatchBackward(buf, len, std::min(col, len), &start, &end)) {
            *hit = {line, start, end};
            return SearchResult::Found;
        }
        if (line == 0)
            return SearchResult::NotFound;
        --line;
        doc.ReadLine(buf, line);
        len = Length(buf);
        col = len - 1;
        if (changes % kProgressLines == 0 && !host.Progress(line))
            return SearchResult::Stopped;
    }
}
