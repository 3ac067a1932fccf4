// The line-by-line search loops over the document. They read one line at a
// time into a buffer of their own and leave matching, progress and stopping to
// a host, so that they run without a display.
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

struct SearchHit {
    int line = 0;
    int start = 0;
    int end = 0;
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
