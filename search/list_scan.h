// The listing's scan: every line of a range of the document that the filter
// matches, read in large blocks through a file descriptor of the caller's
// own. Blocks end between rows; within a block the filter names the places
// where a match may be, and only their rows are cut out and tested, each
// with the rows around it in its line (search/row_text.h), so that a match
// across the cut of a long line is found. A line is found once, by the row
// its first match begins on; the rest of its rows are passed over.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "document/row_line.h"

class CFileReader;
class CIndexSlice;
class CLineFilter;

enum class ScanEnd {
    Done,
    Stopped,    // stop() said so
    Truncated,  // the file ends before the index does
    Failed,     // the file could not be read
    Limit       // the expression gave up at the engine's limit
};

struct ScanRange {
    CFileReader* file = nullptr;  // the caller's own reader
    const CIndexSlice* starts = nullptr;
    Row from;  // rows from .. to-1; starts holds from .. to
    Row to;
    bool crLineEnds = false;
};

// found receives the lines found in each block in order, as the rows their
// first matches begin on, and the row the scan has reached; stop is asked
// before every block, and within one every few hundred rows tested.
using ScanFound = std::function<void(std::vector<uint32_t>& lines, Row reached)>;
ScanEnd ScanLines(const ScanRange& range, CLineFilter& filter, const std::function<bool()>& stop,
                  const ScanFound& found);
