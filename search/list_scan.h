// The listing's scan: every line of a range of the document that the filter
// matches, read in large blocks through a file descriptor of the caller's
// own. Blocks end between lines; within a block the filter names the places
// where a match may be, and only their lines are cut out and tested.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class CLineFilter;
class CLineStarts;

enum class ScanEnd {
    Done,
    Stopped,    // stop() said so between two blocks
    Truncated,  // the file ends before the index does
    Failed,     // the file could not be read
    Limit       // the expression gave up at the engine's limit
};

struct ScanRange {
    int fd = -1;
    const CLineStarts* starts = nullptr;
    int from = 0;  // lines from .. to-1; starts holds from .. to
    int to = 0;
    bool crLineEnds = false;
};

// found receives the matching lines of each block in order, and the line the
// scan has reached; stop is asked before every block.
using ScanFound = std::function<void(std::vector<uint32_t>& lines, int reached)>;
ScanEnd ScanLines(const ScanRange& range, CLineFilter& filter, const std::function<bool()>& stop,
                  const ScanFound& found);
