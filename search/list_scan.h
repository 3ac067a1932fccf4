// The listing's scan: every line of a range of the document that the filter
// matches, read in large blocks through file descriptors of the scan's own.
// Blocks end between rows; within a block the filter names the places
// where a match may be, and only their rows are cut out and tested, each
// with the rows around it in its line (search/row_text.h), so that a match
// across the cut of a long line is found. A line is found once, by the row
// its first match begins on; the rest of its rows are passed over.
//
// The blocks are shared out among a few threads, each with its own reader
// (a clone of the caller's) and its own filter, compiled from the query;
// what each block finds is put in order of the blocks before it is reported,
// so the lines arrive as one thread would find them. With one thread the
// caller's own thread scans.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "document/row_line.h"

class CFileReader;
class CIndexSlice;
struct FilterQuery;

enum class ScanEnd {
    Done,
    Stopped,    // stop() said so
    Truncated,  // the file ends before the index does
    Failed,     // the file could not be read, or the query compiled to nothing
    Limit       // the expression gave up at the engine's limit
};

struct ScanRange {
    CFileReader* file = nullptr;  // the caller's own reader
    const CIndexSlice* starts = nullptr;
    Row from;  // rows from .. to-1; starts holds from .. to
    Row to;
    bool crLineEnds = false;
};

// Threads for a scan: one a core the process may run on, at most eight.
int ScanThreads();

// found receives the lines found in each block in order, as the rows their
// first matches begin on, and the row the scan has reached, on whichever
// scanning thread puts the block in its place (one at a time); stop is asked
// by every scanning thread before each block, and within one every few
// hundred rows tested.
using ScanFound = std::function<void(std::vector<uint32_t>& lines, Row reached)>;
ScanEnd ScanLines(const ScanRange& range, const FilterQuery& query, int threads, const std::function<bool()>& stop,
                  const ScanFound& found);
