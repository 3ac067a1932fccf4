#include "search/list_scan.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "document/line_text.h"
#include "posix/page_size.h"
#include "posix/retry_io.h"
#include "search/line_filter.h"
#include "search/line_starts.h"
#include "search/mapped_view.h"
#include "search/row_text.h"

namespace {

constexpr int64_t kBlockBytes = 1 << 20;
// A block holds at least one row, of at most kLineBuffer bytes with its line
// end, and a row of its line on either side.
constexpr int64_t kBufferBytes = kBlockBytes + 2 * kLineBuffer;
// Rows tested between two looks at whether to stop, within a block: a block
// of rows that each take the engine long must not hold up a cancel.
constexpr int kStopEvery = 256;

// Tests the rows first .. last-1 of the n bytes of block, which holds the
// rows lead .. end-1 from the file offset base (the rows around them in
// their lines, lead before first and end-1 past last-1, are read for the
// joins). *next: the first row to test, moved on past the rows tested and
// past the rest of each line found. Limit when the expression gave up,
// Stopped when stop said so, else Done.
ScanEnd ScanBlock(const ScanRange& range, CLineFilter& filter, const std::function<bool()>& stop, const char* block,
                  int n, int64_t base, int lead, int first, int last, int end, int* next, std::vector<uint32_t>& lines)
{
    const CLineStarts& starts = *range.starts;
    const Encoding encoding = filter.Query().encoding;
    auto readRow = [&](int row, char* out) {
        const int start = static_cast<int>(starts.Offset(row) - base);
        const int past = static_cast<int>(std::min<int64_t>(starts.Offset(row + 1) - base, n));
        return CopyLineText(out, block + start, std::clamp(past - start, 0, kLineBuffer), range.crLineEnds, encoding);
    };
    char text[3 * kLineBuffer];
    filter.SetBlock(block, n, !range.crLineEnds);
    int row = std::max(first, *next);
    for (int tested = 1; row < last; ++tested) {
        if (tested % kStopEvery == 0 && stop())
            return ScanEnd::Stopped;
        const int pos = static_cast<int>(starts.Offset(row) - base);
        const int at = filter.NextCandidate(pos);
        if (filter.HitLimit())
            return ScanEnd::Limit;
        if (at < 0)
            break;
        int hit = row;
        if (at > pos) {
            hit = starts.LineAt(base + at, row, last);
            // The bytes may lie past the cut of a match that begins on the row above.
            if (hit > row && starts.Continues(hit))
                --hit;
        }
        const bool before = hit > lead && starts.Continues(hit);
        const bool after = hit + 1 < end && starts.Continues(hit + 1);
        const bool endsLine = !starts.Continues(after ? hit + 2 : hit + 1);
        const RowText t = JoinRow(text, hit, before, after, !starts.Continues(hit), endsLine, readRow);
        const bool found = filter.Matches(t);
        if (filter.HitLimit())
            return ScanEnd::Limit;
        row = hit + 1;
        if (found) {
            lines.push_back(static_cast<uint32_t>(hit));
            while (starts.Continues(row))
                ++row;
        }
    }
    *next = row;
    return ScanEnd::Done;
}

}  // namespace

ScanEnd ScanLines(const ScanRange& range, CLineFilter& filter, const std::function<bool()>& stop,
                  const ScanFound& found)
{
    const CLineStarts& starts = *range.starts;
    // Whole pages, as aligned_alloc asks.
    std::unique_ptr<char, decltype(&std::free)> buf(
        static_cast<char*>(std::aligned_alloc(PageSize(), WholePages(kBufferBytes))), &std::free);
    if (!buf)
        return ScanEnd::Failed;
    ::posix_fadvise(range.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // Blocks are read through a mapping where the file can be mapped, else copied.
    CMappedView view;
    std::vector<uint32_t> lines;
    int next = range.from;
    for (int first = range.from; first < range.to;) {
        if (stop())
            return ScanEnd::Stopped;
        // The rows around the block's in their lines come with it: the one
        // before, for what an expression looks back at, and the one after,
        // into which a match may run on.
        const int lead = first > range.from && starts.Continues(first) ? first - 1 : first;
        const int64_t base = starts.Offset(lead);
        const int last = std::max(first + 1, starts.LineAt(starts.Offset(first) + kBlockBytes, first, range.to + 1));
        const int end = last < range.to && starts.Continues(last) ? last + 1 : last;
        const int64_t want = std::min(starts.Offset(end) - base, kBufferBytes);
        const char* block = nullptr;
        int64_t got = 0;
        view.Recheck();  // a file cut shorter shows as here when the block is read
        const bool mapped = view.View(range.fd, base, base + want, &block, &got);
        if (!mapped) {
            block = buf.get();
            got = PreadFull(range.fd, buf.get(), want, base);
        }
        if (got < 0)
            return ScanEnd::Failed;
        // The last line of a file without a final line end has its end entry
        // two bytes past the end, where a CR LF would put it.
        if (got < want && (end < range.to || want - got > 2)) {
            found(lines, first);
            return ScanEnd::Truncated;
        }
        const int n = static_cast<int>(got);
        ScanEnd result = ScanEnd::Done;
        auto scan = [&] {
            result = ScanBlock(range, filter, stop, block, n, base, lead, first, last, end, &next, lines);
        };
        if (!mapped) {
            scan();
        } else if (!view.Read(scan)) {
            // Cut shorter while the block was read: as if seen before it.
            lines.clear();
            found(lines, first);
            return ScanEnd::Truncated;
        }
        if (result != ScanEnd::Done)
            return result;
        first = std::min(std::max(last, next), range.to);
        found(lines, first);
        lines.clear();
    }
    return ScanEnd::Done;
}
