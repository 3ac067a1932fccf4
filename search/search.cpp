#include "search/search.h"

#include <algorithm>
#include <cstring>

#include "document/doc.h"

namespace {

int Length(const char* buf) { return static_cast<int>(std::strlen(buf)); }

// Row row into buf (two line buffers) and, when the next row continues its
// line, that row after it; the row's own length goes to rowLen.
int ReadJoined(CDoc& doc, int row, char* buf, int* rowLen, bool* ok = nullptr)
{
    const int read = doc.ReadLine(buf, row);
    if (ok)
        *ok = read != 0;
    *rowLen = Length(buf);
    if (!doc.ContinuesLine(row + 1))
        return *rowLen;
    doc.ReadLine(buf + *rowLen, row + 1);
    return *rowLen + Length(buf + *rowLen);
}

// A match in the joined text of row, from start to end.
SearchHit Hit(int row, int rowLen, int start, int end)
{
    if (end > rowLen)
        return {row, start, end - rowLen, row + 1};
    return {row, start, end, row};
}

}  // namespace

SearchResult SearchForward(CDoc& doc, int line, int col, CSearchHost& host, SearchHit* hit)
{
    const int lines = doc.m_nLines;
    char buf[2 * kLineBuffer];
    // A document reset meanwhile may have fewer lines than noted at the start.
    for (int n = 0; line < std::min(lines, doc.m_nLines); ++n, ++line, col = 0) {
        doc.ReadLine(buf, line);
        // Only a row whose line goes on below is measured before the scan.
        const bool joined = doc.ContinuesLine(line + 1);
        int rowLen = 0;
        if (joined) {
            rowLen = Length(buf);
            doc.ReadLine(buf + rowLen, line + 1);
        }
        // One pass finds the first byte of a match, or shows there is none.
        const char first = host.FirstByte();
        const char* candidate = first ? std::strchr(buf, first) : buf;
        const int len = candidate ? static_cast<int>(candidate - buf) + Length(candidate) : 0;
        if (!joined)
            rowLen = len;
        int start = 0, end = 0;
        const int from = std::min(col, rowLen);
        bool found = candidate && candidate - buf < std::max(rowLen, 1) && host.MatchForward(buf, len, from, &start, &end);
        // A match that begins on the next row is that row's; one of this row may still come first.
        if (found && len > rowLen && start >= rowLen)
            found = host.MatchForward(buf, rowLen, from, &start, &end) && start < rowLen;
        if (found) {
            *hit = Hit(line, rowLen, start, end);
            return SearchResult::Found;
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
    char buf[2 * kLineBuffer];
    bool ok = true;
    int rowLen = 0;
    int len = ReadJoined(doc, line, buf, &rowLen, &ok);
    if (!ok)
        return SearchResult::NotFound;
    for (int changes = 0;; ++changes) {
        int start = 0, end = 0;
        // Only matches that begin on this row, not on the one joined to it.
        const int last = len > rowLen ? rowLen - 1 : rowLen;
        if (col >= 0 && host.MatchBackward(buf, len, std::min(col, last), &start, &end)) {
            *hit = Hit(line, rowLen, start, end);
            return SearchResult::Found;
        }
        if (line == 0)
            return SearchResult::NotFound;
        --line;
        len = ReadJoined(doc, line, buf, &rowLen);
        col = rowLen - 1;
        if (changes % kProgressLines == 0 && !host.Progress(line))
            return SearchResult::Stopped;
    }
}
