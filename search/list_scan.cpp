#include "search/list_scan.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "document/doc.h"
#include "search/line_filter.h"
#include "search/line_starts.h"
#include "search/mapped_view.h"

namespace {

constexpr int64_t kBlockBytes = 1 << 20;
// A block holds at least one line, at most kLineBuffer bytes with its line end;
// the size is whole pages, as aligned_alloc asks.
constexpr int64_t kBufferBytes = kBlockBytes + 2 * kLineBuffer;

// Reads n bytes at offset; how many there were, or -1 when reading failed.
int64_t ReadAt(int fd, char* buf, int64_t n, int64_t offset)
{
    int64_t held = 0;
    while (held < n) {
        const ssize_t got = ::pread(fd, buf + held, n - held, offset + held);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        held += got;
    }
    return held;
}

// Tests the lines first .. last-1 of the n bytes of block, which begins at
// the file offset base; Limit when the expression gave up, else Done.
ScanEnd ScanBlock(const ScanRange& range, CLineFilter& filter, const char* block, int n, int64_t base, int first,
                  int last, std::vector<uint32_t>& lines)
{
    const CLineStarts& starts = *range.starts;
    char text[kLineBuffer];
    int line = first;
    for (int pos = 0; line < last;) {
        const int at = filter.NextCandidate(block, n, pos, !range.crLineEnds);
        if (filter.HitLimit())
            return ScanEnd::Limit;
        if (at < 0)
            break;
        if (at > pos)
            line = starts.LineAt(base + at, line, last);
        const int start = static_cast<int>(starts.Offset(line) - base);
        const int end = static_cast<int>(std::min<int64_t>(starts.Offset(line + 1) - base, n));
        const int len = CopyLineText(text, block + start, std::min(end - start, kLineBuffer), range.crLineEnds,
                                     filter.Query().encoding);
        if (filter.Matches(text, len))
            lines.push_back(static_cast<uint32_t>(line));
        if (filter.HitLimit())
            return ScanEnd::Limit;
        ++line;
        pos = end;
    }
    return ScanEnd::Done;
}

}  // namespace

ScanEnd ScanLines(const ScanRange& range, CLineFilter& filter, const std::function<bool()>& stop,
                  const ScanFound& found)
{
    const CLineStarts& starts = *range.starts;
    std::unique_ptr<char, decltype(&std::free)> buf(static_cast<char*>(std::aligned_alloc(4096, kBufferBytes)),
                                                    &std::free);
    if (!buf)
        return ScanEnd::Failed;
    ::posix_fadvise(range.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // Blocks are read through a mapping where the file can be mapped, else copied.
    CMappedView view;
    std::vector<uint32_t> lines;
    for (int first = range.from; first < range.to;) {
        if (stop())
            return ScanEnd::Stopped;
        const int64_t base = starts.Offset(first);
        const int last = std::max(first + 1, starts.LineAt(base + kBlockBytes, first, range.to + 1));
        const int64_t want = std::min(starts.Offset(last) - base, kBufferBytes);
        const char* block = nullptr;
        int64_t got = 0;
        view.Recheck();  // a file cut shorter shows as here when the block is read
        const bool mapped = view.View(range.fd, base, base + want, &block, &got);
        if (!mapped) {
            block = buf.get();
            got = ReadAt(range.fd, buf.get(), want, base);
        }
        if (got < 0)
            return ScanEnd::Failed;
        // The last line of a file without a final line end has its end entry
        // two bytes past the end, where a CR LF would put it.
        if (got < want && (last < range.to || want - got > 2)) {
            found(lines, first);
            return ScanEnd::Truncated;
        }
        const int n = static_cast<int>(got);
        ScanEnd end = ScanEnd::Done;
        auto scan = [&] { end = ScanBlock(range, filter, block, n, base, first, last, lines); };
        if (!mapped) {
            scan();
        } else if (!view.Read(scan)) {
            // Cut shorter while the block was read: as if seen before it.
            lines.clear();
            found(lines, first);
            return ScanEnd::Truncated;
        }
        if (end != ScanEnd::Done)
            return end;
        first = last;
        found(lines, first);
        lines.clear();
    }
    return ScanEnd::Done;
}
