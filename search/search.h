// The search loops over the document. They find the lines that can hold a
// match by scanning the file's bytes in large blocks, read only those lines
// into a buffer of their own, and leave matching, progress and stopping to a
// host, so that they run without a display. A row is read with the next row
// joined to it when that continues the same line, so that a match across the
// cut between the two is found from the row it begins on.
#pragma once

#include <string_view>

#include "search/row_text.h"

class CDoc;

class CSearchHost {
public:
    virtual ~CSearchHost() = default;
    // A match in the line at or after startCol: 1 with its columns, else 0.
    virtual int MatchForward(const char* text, int len, int startCol, int* start, int* end) = 0;
    // A match that begins at or before startCol: 1 with its columns, else 0.
    virtual int MatchBackward(const char* text, int len, int startCol, int* start, int* end) = 0;
    // Bytes that the file holds within every line that has a match in the
    // given direction, the same that the line's text holds (see FileBytes);
    // lines without them are passed over unread. Empty when any line may
    // match. Asked again after every progress point.
    virtual std::string_view RequiredBytes(bool /*forward*/) { return {}; }
    // A progress point at row: report it and let pending messages through.
    // false stops the search.
    virtual bool Progress(Row row) = 0;
};

constexpr int kProgressLines = 1000;

// The start of text that a line's bytes in the file hold wherever its text
// holds text: up to the first byte that the text shows in place of a zero.
std::string_view FileBytes(std::string_view text);


enum class SearchResult { Found, NotFound, Stopped };

// Progress points come with the last line searched: when the first line is
// done and then once at least 1000 more lines are, at the end of a block or,
// when every line is read, of a line.

// From (line, col) towards the end; later lines are searched from column 0.
// The lines appended meanwhile are not searched.
SearchResult SearchForward(CDoc& doc, Row row, int col, CSearchHost& host, SearchHit* hit);

// From (line, col) towards the start; col past the end of the line (e.g.
// kFromLineEnd) starts at its last possible column, and the lines above are
// searched from their last column. A first line below 0 finds nothing.
constexpr int kFromLineEnd = 1 << 30;
SearchResult SearchBackward(CDoc& doc, Row row, int col, CSearchHost& host, SearchHit* hit);
