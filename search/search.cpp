#include "search/search.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "document/doc.h"
#include "search/block_scan.h"

namespace {

// What one search looks for in the file, asked of the host again after every
// progress point: a search started there may have changed it.
class CRequired {
public:
    CRequired(CSearchHost& host, bool forward) : m_host(host), m_bForward(forward) { Refresh(); }
    // Whether the bytes changed, so that the places seen so far say nothing.
    bool Refresh()
    {
        const std::string_view now = m_host.RequiredBytes(m_bForward);
        if (now == m_bytes)
            return false;
        m_bytes.assign(now);
        return true;
    }
    const std::string& Bytes() const { return m_bytes; }

private:
    CSearchHost& m_host;
    const bool m_bForward;
    std::string m_bytes;
};

// How the test of one row ends the search: Found, NotFound when the row cannot
// be read, or nothing when the search goes on.
using LineTest = std::optional<SearchResult>;

// Row row joined with the next row when that continues its line (as the
// match list joins them, search/row_text.h) in buf, two line buffers; false
// when the row cannot be read (after the message).
bool ReadJoined(CDoc& doc, int row, char* buf, RowText* t)
{
    bool read = true;
    *t = JoinRow(buf, row, false, doc.ContinuesLine(Row(row + 1)), true, true, [&](int r, char* out) {
        // The next row is not read when this one could not be; it reads as
        // empty when it cannot.
        if (read && !doc.ReadLine(out, Row(r)) && r == row)
            read = false;
        return read ? static_cast<int>(std::strlen(out)) : 0;
    });
    return read;
}

// The rows that hold the places where a scan's blocks end, one after another.
// Each is looked for from where the bytes a row took so far put it, outward
// with a doubling step and then halving: a few entries next to each other,
// where a search of the whole index reads one in each of its levels (which
// took about 3 % of a search's time over a cached file).
class CBlockRows {
public:
    explicit CBlockRows(const CDoc& doc) : m_doc(doc) {}

    // As doc.LineAt(offset).
    Row At(int64_t offset)
    {
        const int rows = m_doc.m_nLines;
        Row row;
        if (m_nFirstRow < 0 || m_nLastOffset == m_nFirstOffset || rows <= 1) {
            row = m_doc.LineAt(offset);
        } else {
            const double rowsPerByte =
                static_cast<double>(m_nLastRow - m_nFirstRow) / static_cast<double>(m_nLastOffset - m_nFirstOffset);
            const double guess = m_nLastRow + static_cast<double>(offset - m_nLastOffset) * rowsPerByte;
            row = Near(offset, static_cast<int>(std::clamp(guess, 0.0, rows - 1.0)), rows);
        }
        if (m_nFirstRow < 0) {
            m_nFirstRow = row.Get();
            m_nFirstOffset = offset;
        }
        m_nLastRow = row.Get();
        m_nLastOffset = offset;
        return row;
    }

private:
    // The last of rows 0 .. rows - 1 that starts at or before offset, looked
    // for from guess.
    Row Near(int64_t offset, int guess, int rows) const
    {
        auto starts = [&](int row) { return m_doc.LineOffset(Row(row)); };
        int lo = guess, hi = guess;  // starts(lo) <= offset < starts(hi), hi == rows past the last
        if (starts(guess) <= offset) {
            for (int64_t step = 1;; step *= 2) {
                if (step >= rows - lo) {
                    hi = rows;
                    break;
                }
                hi = lo + static_cast<int>(step);
                if (starts(hi) > offset)
                    break;
                lo = hi;
            }
        } else {
            for (int64_t step = 1;; step *= 2) {
                if (step >= hi) {
                    lo = 0;  // row 0 starts at the file's start
                    break;
                }
                lo = hi - static_cast<int>(step);
                if (starts(lo) <= offset)
                    break;
                hi = lo;
            }
        }
        while (lo + 1 < hi) {
            const int mid = lo + (hi - lo) / 2;
            (starts(mid) <= offset ? lo : hi) = mid;
        }
        return Row(lo);
    }

    const CDoc& m_doc;
    int m_nFirstRow = -1, m_nLastRow = -1;
    int64_t m_nFirstOffset = 0, m_nLastOffset = 0;
};

}  // namespace

std::string_view FileBytes(std::string_view text)
{
    return text.substr(0, std::min(text.find(kZeroSubstitute), text.size()));
}

SearchResult SearchForward(CDoc& doc, Row row, int col, CSearchHost& host, SearchHit* hit)
{
    const int lines = doc.m_nLines;
    int line = std::max(row.Get(), 0);
    const int first = line;
    char buf[2 * kLineBuffer];
    auto test = [&](int i) {
        RowText t;
        if (!ReadJoined(doc, i, buf, &t))
            return LineTest(SearchResult::NotFound);
        const int from = i == first ? std::min(col, t.to) : 0;
        int start = 0, end = 0;
        if (!FirstOnRow(t.to, t.len, start, [&](int n) { return host.MatchForward(buf, n, from, &start, &end); }))
            return LineTest();
        *hit = HitInRows(t, Row(i), start, end);
        return LineTest(SearchResult::Found);
    };
    CRequired required(host, true);
    CBlockScan scan(doc);
    CBlockRows blockRows(doc);
    int64_t from = -1;  // with required bytes: the next place to look at, in line `line`
    int reportAt = first;
    for (;;) {
        // A document reset meanwhile may have fewer lines than noted at the start.
        const int end = std::min(lines, doc.m_nLines);
        if (line >= end)
            return SearchResult::NotFound;
        int done = line;  // the last line searched
        if (required.Bytes().empty()) {
            if (const LineTest t = test(line++))
                return *t;
        } else {
            if (from < 0)
                from = doc.LineOffset(Row(line));
            const int64_t to = doc.LineOffset(Row(end));
            int64_t scanned = 0;
            const int64_t at = scan.Forward(required.Bytes(), from, to, &scanned);
            if (at == kScanFailed)
                return SearchResult::NotFound;
            if (at >= 0) {
                int candidate = doc.LineAt(at).Get();
                // The bytes may lie past the cut of a match that begins on the row above.
                if (candidate > line && doc.ContinuesLine(Row(candidate)))
                    --candidate;
                if (const LineTest t = test(candidate))
                    return *t;
                line = candidate + 1;
                from = doc.LineOffset(Row(line));
                continue;
            }
            if (scanned >= to)
                return SearchResult::NotFound;
            from = scanned;
            line = blockRows.At(scanned).Get();
            done = line - 1;
        }
        if (done >= reportAt) {
            if (!host.Progress(Row(done)))
                return SearchResult::Stopped;
            reportAt = done + kProgressLines;
            scan.Drop();
            if (required.Refresh())
                from = -1;
        }
    }
}

SearchResult SearchBackward(CDoc& doc, Row row, int col, CSearchHost& host, SearchHit* hit)
{
    int line = row.Get();
    if (line < 0)
        return SearchResult::NotFound;
    const int first = line;
    char buf[2 * kLineBuffer];
    auto test = [&](int i) {
        RowText t;
        if (!ReadJoined(doc, i, buf, &t))
            return LineTest(SearchResult::NotFound);
        const int rowLen = t.to;
        // Only matches that begin on this row, not on the one joined to it.
        const int last = t.len > rowLen ? rowLen - 1 : rowLen;
        const int startCol = i == first ? col : rowLen - 1;
        int start = 0, end = 0;
        if (startCol < 0 || !host.MatchBackward(buf, t.len, std::min(startCol, last), &start, &end))
            return LineTest();
        *hit = HitInRows(t, Row(i), start, end);
        return LineTest(SearchResult::Found);
    };
    CRequired required(host, false);
    CBlockScan scan(doc);
    CBlockRows blockRows(doc);
    int64_t to = -1;  // with required bytes: the places below it are left, in line `line` and above
    int reportAt = first;
    for (;;) {
        if (line < 0)
            return SearchResult::NotFound;
        int done = line;  // the last line searched
        if (required.Bytes().empty()) {
            if (const LineTest t = test(line--))
                return *t;
        } else {
            // Lines past the end read as empty: they hold no bytes.
            const int64_t limit = doc.LineOffset(Row(std::min(first + 1, doc.m_nLines)));
            if (to < 0)
                to = doc.LineOffset(Row(std::min(line + 1, doc.m_nLines)));
            to = std::min(to, limit);
            if (to <= 0)
                return SearchResult::NotFound;
            int64_t scanned = 0;
            const int64_t at = scan.Backward(required.Bytes(), to, limit, &scanned);
            if (at == kScanFailed)
                return SearchResult::NotFound;
            if (at >= 0) {
                const int candidate = doc.LineAt(at).Get();
                LineTest t = test(candidate);
                // The bytes may lie past the cut of a match that begins on the row above.
                if (!t && candidate > 0 && doc.ContinuesLine(Row(candidate)))
                    t = test(candidate - 1);
                if (t)
                    return *t;
                line = candidate - 1;
                to = doc.LineOffset(Row(candidate));
                continue;
            }
            if (scanned <= 0)
                return SearchResult::NotFound;
            to = scanned;
            line = blockRows.At(scanned).Get();
            done = line + (doc.LineOffset(Row(line)) != scanned);
        }
        if (done <= reportAt) {
            if (!host.Progress(Row(done)))
                return SearchResult::Stopped;
            reportAt = done - kProgressLines;
            scan.Drop();
            if (required.Refresh())
                to = -1;
        }
    }
}
