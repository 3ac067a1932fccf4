#include "search/list_scan.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "document/file_reader.h"
#include "document/line_index.h"
#include "document/line_text.h"
#include "posix/usable_cores.h"
#include "search/block_reader.h"
#include "search/line_filter.h"
#include "search/row_text.h"

namespace {

constexpr int64_t kBlockBytes = 1 << 20;
// A block holds at least one row, of at most kLineBuffer bytes with its line
// end, and a row of its line on either side.
constexpr int64_t kBufferBytes = kBlockBytes + 2 * kLineBuffer;
// What a thread takes at a time: blocks in a row, as far as one window of
// the mapping reaches, so that the threads map few windows each.
constexpr int64_t kStretchBytes = 4 * kBlockBytes;
// Stretches a thread may take ahead of the first one not yet reported, a
// thread: what waits to be reported stays small behind a slow stretch.
constexpr int kAheadPerThread = 2;
constexpr int kMaxScanThreads = 8;
// Rows tested between two looks at whether to stop, within a block: a block
// of rows that each take the engine long must not hold up a cancel.
constexpr int kStopEvery = 256;

using Stop = std::function<bool()>;


// Tests the rows first .. last-1 of the n bytes of block, which holds the
// rows lead .. end-1 from the file offset base (the rows around them in
// their lines, lead before first and end-1 past last-1, are read for the
// joins). *next: the first row to test, moved on past the rows tested and
// past the rest of each line found. Limit when the expression gave up,
// Stopped when stop said so, else Done.
ScanEnd ScanBlock(const ScanRange& range, CLineFilter& filter, const Stop& stop, const char* block, int n,
                  int64_t base, int lead, int first, int last, int end, int* next, std::vector<uint32_t>& lines)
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
    // Candidates past here lie on the row after the block's, which the next block tests.
    const int64_t lastEnd = std::min<int64_t>(offset(last) - base, n);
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
        bool found = false;
        if (at > pos)
            hit = slice.RowAt(base + at, Row(row), Row(last)).Get();
        if (at < lastEnd && filter.CandidateIsMatch(static_cast<int>(offset(hit) - base), at)) {
            found = true;  // the literal is the match, and it begins on its row
        } else {
            // The bytes may lie past the cut of a match that begins on the row above.
            if (hit > row && continues(hit))
                --hit;
            const bool before = hit > lead && continues(hit);
            const bool after = hit + 1 < end && continues(hit + 1);
            const bool endsLine = !continues(after ? hit + 2 : hit + 1);
            const RowText t = JoinRow(text, hit, before, after, !continues(hit), endsLine, readRow);
            found = filter.Matches(t);
            if (filter.HitLimit())
                return ScanEnd::Limit;
        }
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

// What a stretch of rows found: its lines in order, the first row after the
// rows it tested and passed over, and how it ended (reached: the block it
// ended before, when not Done).
struct Stretch {
    std::vector<uint32_t> lines;
    int last = 0;
    int next = 0;
    int reached = 0;
    ScanEnd end = ScanEnd::Done;
};

// A reader's text, read only by copy. Threads of one process that map and
// unmap windows of a file hold one another up at every unmap (each one
// clears what the others' cores know of the mapping), while reads into
// buffers of their own scale with the threads.
class CCopiedText : public CFileReader {
public:
    explicit CCopiedText(CFileReader& file) : m_file(file) {}
    int64_t Read(char* out, int64_t offset, int64_t n) override { return m_file.Read(out, offset, n); }
    std::unique_ptr<CFileReader> Clone() const override { return m_file.Clone(); }
    int MappableFd(int64_t, int64_t) override { return -1; }
    void ReadsInOrder() override { m_file.ReadsInOrder(); }

private:
    CFileReader& m_file;
};

// One scanning thread's own reader, block reader and filter; copied is
// whether the blocks are read by copy.
class CScanner {
public:
    CScanner(const ScanRange& range, const FilterQuery& query, std::unique_ptr<CFileReader> file, bool copied)
        : m_range(range), m_pOwnFile(std::move(file)), m_filter(query)
    {
        CFileReader* reader = m_pOwnFile ? m_pOwnFile.get() : range.file;
        if (!reader || !m_filter.Compile(nullptr))
            return;
        if (copied)
            reader = &m_copied.emplace(*reader);
        // Blocks are read through a mapping where the file can be mapped and
        // they are not to be copied; a fault ends the listing as truncated.
        try {
            m_reader.emplace(*reader, OnFault::Stop, kBufferBytes);
        } catch (const std::bad_alloc&) {
            return;
        }
        reader->ReadsInOrder();
    }
    bool Ready() const { return m_reader.has_value(); }

    // The rows first .. stretchTo-1 in blocks; the lines of a line found run on past them.
    void Scan(int first, int stretchTo, const Stop& stop, Stretch* out)
    {
        const CIndexSlice& slice = *m_range.starts;
        auto offset = [&](int row) { return slice.Offset(Row(row)); };
        auto continues = [&](int row) { return slice.Continues(Row(row)); };
        const int from = m_range.from.Get(), to = m_range.to.Get();
        int next = first;
        out->last = stretchTo;
        // A block that does not end well adds nothing: the listing ends before it.
        auto endAt = [&](ScanEnd end, size_t found) {
            out->lines.resize(found);
            out->end = end;
            out->reached = first;
        };
        while (first < stretchTo) {
            if (stop())
                return endAt(ScanEnd::Stopped, out->lines.size());
            const size_t found = out->lines.size();
            // The rows around the block's in their lines come with it: the one
            // before, for what an expression looks back at, and the one after,
            // into which a match may run on.
            const int lead = first > from && continues(first) ? first - 1 : first;
            const int64_t base = offset(lead);
            const int last = std::max(first + 1,
                                      slice.RowAt(offset(first) + kBlockBytes, Row(first), Row(stretchTo + 1)).Get());
            const int end = last < to && continues(last) ? last + 1 : last;
            const int64_t want = std::min(offset(end) - base, kBufferBytes);
            m_reader->Drop();  // a file cut shorter shows as here when the block is read
            ScanEnd result = ScanEnd::Done;
            bool shorter = false;
            const BlockRead read =
                m_reader->Read(base, base + want, CMappedView::Reading::Forward, [&](const HeldBlock& block) {
                    const int64_t got = std::max<int64_t>(block.start + block.size - base, 0);
                    // The last line of a file without a final line end has its end
                    // entry two bytes past the end, where a CR LF would put it.
                    shorter = got < want && (end < to || want - got > 2);
                    if (!shorter)
                        result = ScanBlock(m_range, m_filter, stop, block.bytes + (base - block.start),
                                           static_cast<int>(got), base, lead, first, last, end, &next, out->lines);
                });
            if (read == BlockRead::Failed)
                return endAt(ScanEnd::Failed, found);
            // Cut shorter before or while the block was read: as if seen before it.
            if (read == BlockRead::Faulted || shorter)
                return endAt(ScanEnd::Truncated, found);
            if (result != ScanEnd::Done)
                return endAt(result, found);
            first = std::max(last, next);
        }
        out->next = std::max(next, stretchTo);
    }

private:
    const ScanRange& m_range;
    std::unique_ptr<CFileReader> m_pOwnFile;  // none: the caller's
    std::optional<CCopiedText> m_copied;
    CLineFilter m_filter;
    std::optional<CBlockReader> m_reader;
};

// The stretches handed out in order and what they found reported in order.
class CStitch {
public:
    CStitch(const ScanRange& range, int threads, const ScanFound& found)
        : m_range(range), m_nAhead(kAheadPerThread * threads), m_found(found), m_nCursor(range.from.Get()),
          m_nCarry(range.from.Get())
    {
    }

    // The next stretch: its number and rows; false when there is none left.
    bool Take(int* index, int* first, int* last)
    {
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [&] { return m_nTaken < m_nReported + m_nAhead || Over(); });
        if (Over() || m_nCursor >= m_range.to.Get())
            return false;
        const CIndexSlice& slice = *m_range.starts;
        *index = m_nTaken++;
        *first = m_nCursor;
        *last = std::max(m_nCursor + 1, slice.RowAt(slice.Offset(Row(m_nCursor)) + kStretchBytes, Row(m_nCursor),
                                                    Row(m_range.to.Get() + 1))
                                            .Get());
        m_nCursor = *last;
        return true;
    }

    // Whether a stretch must stop: one before it ended the listing.
    bool EndsBefore(int index) const { return m_nEndsAt.load(std::memory_order_relaxed) < index; }

    // Stretch index is done: it and those done after it go out in order.
    void Put(int index, Stretch stretch)
    {
        std::lock_guard lock(m_mutex);
        if (stretch.end != ScanEnd::Done)
            m_nEndsAt.store(std::min(m_nEndsAt.load(), index));
        m_done.emplace(index, std::move(stretch));
        while (!Over() && !m_done.empty() && m_done.begin()->first == m_nReported) {
            Stretch& s = m_done.begin()->second;
            Report(s);
            m_done.erase(m_done.begin());
            ++m_nReported;
        }
        m_room.notify_all();
    }

    ScanEnd End() const { return m_end; }

private:
    bool Over() const { return m_end != ScanEnd::Done; }

    void Report(Stretch& s)
    {
        // Rows of a line that a stretch before found are passed over.
        const auto keep = std::lower_bound(s.lines.begin(), s.lines.end(), static_cast<uint32_t>(m_nCarry));
        s.lines.erase(s.lines.begin(), keep);
        if (s.end != ScanEnd::Done) {
            // What the blocks before its end found, up to where it ended.
            m_end = s.end;
            m_found(s.lines, Row(std::max(s.reached, m_nCarry)));
            return;
        }
        m_nCarry = std::max(m_nCarry, s.next);
        m_found(s.lines, Row(std::min(std::max(s.last, m_nCarry), m_range.to.Get())));
    }

    const ScanRange& m_range;
    const int m_nAhead;
    const ScanFound& m_found;
    std::mutex m_mutex;
    std::condition_variable m_room;  // a stretch was reported, or the listing ended
    int m_nCursor;       // the first row not handed out
    int m_nTaken = 0;    // stretches handed out
    int m_nReported = 0;
    int m_nCarry;        // the first row not passed over by the stretches reported
    std::map<int, Stretch> m_done;  // done, not yet reported
    std::atomic<int> m_nEndsAt{INT_MAX};  // the first stretch that ended the listing
    ScanEnd m_end = ScanEnd::Done;
};

}  // namespace

int ScanThreads() { return std::clamp(UsableCores(), 1, kMaxScanThreads); }

ScanEnd ScanLines(const ScanRange& range, const FilterQuery& query, int threads, const Stop& stop,
                  const ScanFound& found)
{
    if (range.from >= range.to)
        return ScanEnd::Done;
    // No more threads than stretches.
    const int64_t bytes = range.starts->Offset(range.to) - range.starts->Offset(range.from);
    threads = static_cast<int>(std::clamp<int64_t>(bytes / kStretchBytes + 1, 1, std::max(threads, 1)));
    CStitch stitch(range, threads, found);
    auto work = [&](std::unique_ptr<CFileReader> file) {
        CScanner scanner(range, query, std::move(file), threads > 1);
        int index = 0, first = 0, last = 0;
        while (stitch.Take(&index, &first, &last)) {
            Stretch stretch;
            if (!scanner.Ready())
                stretch.end = ScanEnd::Failed;
            else
                scanner.Scan(first, last, [&] { return stitch.EndsBefore(index) || stop(); }, &stretch);
            stitch.Put(index, std::move(stretch));
        }
    };
    std::vector<std::thread> pool;
    for (int i = 1; i < threads; ++i) {
        std::unique_ptr<CFileReader> file = range.file ? range.file->Clone() : nullptr;
        if (!file)
            break;
        try {
            pool.emplace_back(work, std::move(file));
        } catch (const std::system_error&) {
            break;  // no thread to be had: fewer scan
        }
    }
    work(nullptr);
    for (std::thread& t : pool)
        t.join();
    return stitch.End();
}
