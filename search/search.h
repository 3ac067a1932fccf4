// The row-by-row search loops over the document. They read one row at a
// time into a buffer of their own, with the next row joined to it when that
// continues the same line, so that a match across the cut between the two
// is found from the row it begins on; matching, progress and stopping are
// left to a host, so that they run without a display.
#pragma once

class CDoc;

class CSearchHost {
public:
    virtual ~CSearchHost() = default;
    // A match in the line at or after startCol: 1 with its columns, else 0.
    virtual int MatchForward(const char* text, int len, int startCol, int* start, int* end) = 0;
    // The byte every forward match begins with, or 0 when it may begin with
    // any; a line without it is passed over unread by MatchForward.
    virtual char FirstByte() { return 0; }
    // A match that begins at or before startCol: 1 with its columns, else 0.
    virtual int MatchBackward(const char* text, int len, int startCol, int* start, int* end) = 0;
    // A progress point at line: report it and let pending messages through.
    // false stops the search.
    virtual bool Progress(int line) = 0;
};

constexpr int kProgressLines = 1000;

// A match from (line, start) to (endLine, end): endLine is line + 1 for a
// match that runs on into the next row of the same line.
struct SearchHit {
    int line = 0;
    int start = 0;
    int end = 0;
    int endLine = 0;
};

enum class SearchResult { Found, NotFound, Stopped };

// From (line, col) towards the end; later lines are searched from column 0.
// Progress after every 1000th line searched without success, from the first.
SearchResult SearchForward(CDoc& doc, int line, int col, CSearchHost& host, SearchHit* hit);

// From (line, col) towards the start; col past the end of the line (e.g.
// kFromLineEnd) starts at its last possible column. Progress at every 1000th
// change of line, from the first. A first line below 0 or unreadable finds nothing.
constexpr int kFromLineEnd = 1 << 30;
SearchResult SearchBackward(CDoc& doc, int line, int col, CSearchHost& host, SearchHit* hit);
