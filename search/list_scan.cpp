#include "search/list_scan.h"

#include <algorithm>
#include <new>
#include <optional>

#include "document/file_reader.h"
#include "document/line_index.h"
#include "document/line_text.h"
#include "search/block_reader.h"
#include "search/line_filter.h"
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
    const CIndexSlice& slice = *range.starts;
    auto offset = [&](int row) { return slice.Offset(Row(row)); };
    auto continues = [&](int row) { return slice.Continues(Row(row)); };
    const Encoding encoding = filter.Query().encoding;
    auto readRow = [&](int row, char* out) {
        const int start = static_cast<int>(offset(row) - base);
        const int past = static_cast<int>(std::min<int64_t>(offset(row + 1) - base, n));
        return CopyLineText(out, block + start, std::clamp(past - start, 0, kLineBuffer), range.crLineEnds, encoding);
    };
    char text[3 * kLineBuffer];
    filter.SetBlock(block, n, !range.crLineEnds);
    int row = std::max(first, *next);
    for (int tested = 1; row < last; ++tested) {
        if (tested % kStopEvery == 0 && stop())
            return ScanEnd::Stopped;
        const int pos = static_cast<int>(offset(row) - base);
        const int at = filter.NextCandidate(pos);
        if (filter.HitLimit())
            return ScanEnd::Limit;
        if (at < 0)
            break;
        int hit = row;
        if (at > pos) {
            hit = slice.RowAt(base + at, Row(row), Row(last)).Get();
            // The bytes may lie past the cut of a match that begins on the row above.
            if (hit > row && continues(hit))
                --hit;
        }
        const bool before = hit > lead && continues(hit);
        const bool after = hit + 1 < end && continues(hit + 1);
        const bool endsLine = !continues(after ? hit + 2 : hit + 1);
        const RowText t = JoinRow(text, hit, before, after, !continues(hit), endsLine, readRow);
        const bool found = filter.Matches(t);
        if (filter.HitLimit())
            return ScanEnd::Limit;
        row = hit + 1;
        if (found) {
            lines.push_back(static_cast<uint32_t>(hit));
            while (continues(row))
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
    const CIndexSlice& slice = *range.starts;
    auto offset = [&](int row) { return slice.Offset(Row(row)); };
    auto continues = [&](int row) { return slice.Continues(Row(row)); };
    // Blocks are read through a mapping where the file can be mapped, else
    // copied; a fault ends the listing as truncated.
    std::optional<CBlockReader> reader;
    try {
        reader.emplace(*range.file, OnFault::Stop, kBufferBytes);
    } catch (const std::bad_alloc&) {
        return ScanEnd::Failed;
    }
    range.file->ReadsInOrder();
    std::vector<uint32_t> lines;
    const int from = range.from.Get(), to = range.to.Get();
    int next = from;
    for (int first = from; first < to;) {
        if (stop())
            return ScanEnd::Stopped;
        // The rows around the block's in their lines come with it: the one
        // before, for what an expression looks back at, and the one after,
        // into which a match may run on.
        const int lead = first > from && continues(first) ? first - 1 : first;
        const int64_t base = offset(lead);
        const int last =
            std::max(first + 1, slice.RowAt(offset(first) + kBlockBytes, Row(first), Row(to + 1)).Get());
        const int end = last < to && continues(last) ? last + 1 : last;
        const int64_t want = std::min(offset(end) - base, kBufferBytes);
        reader->Drop();  // a file cut shorter shows as here when the block is read
        ScanEnd result = ScanEnd::Done;
        bool shorter = false;
        const BlockRead read =
            reader->Read(base, base + want, CMappedView::Reading::Forward, [&](const HeldBlock& block) {
                const int64_t got = std::max<int64_t>(block.start + block.size - base, 0);
                // The last line of a file without a final line end has its end
                // entry two bytes past the end, where a CR LF would put it.
                shorter = got < want && (end < to || want - got > 2);
                if (!shorter)
                    result = ScanBlock(range, filter, stop, block.bytes + (base - block.start), static_cast<int>(got),
                                       base, lead, first, last, end, &next, lines);
            });
        if (read == BlockRead::Failed)
            return ScanEnd::Failed;
        if (read == BlockRead::Faulted || shorter) {
            // Cut shorter before or while the block was read: as if seen before it.
            lines.clear();
            found(lines, Row(first));
            return ScanEnd::Truncated;
        }
        if (result != ScanEnd::Done)
            return result;
        first = std::min(std::max(last, next), to);
        found(lines, Row(first));
        lines.clear();
    }
    return ScanEnd::Done;
}
