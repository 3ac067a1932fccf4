#include "document/line_index.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

#include "document/index_batch.h"
#include "document/offset_steps.h"
#include "posix/page_size.h"

// One step of entries in a mapping of its own, and how many slices read it:
// a slice lets go of it with a release, so that what it read happened
// before a write the index makes once it sees none left.
struct CLineIndex::Chunk {
    Chunk() : map(kIndexStep * sizeof(uint32_t)) {}
    PageMapping map;
    mutable std::atomic<int> readers{0};
    uint32_t* Entries() const { return map.As<uint32_t>(); }
};

namespace {

// The 4 GiB step of entry i from the rows where each step begins.
uint64_t StepOfEntry(const std::vector<int>& highStart, int i)
{
    if (highStart.empty() || i < highStart.front())
        return 0;
    return std::upper_bound(highStart.begin(), highStart.end(), i) - highStart.begin();
}

// Backs the pages of n entries at p at once: one call for the pages of a
// whole batch costs less than a page fault for each. Where the system cannot
// do it (before Linux 5.14), the copy faults them in.
void BackEntries(uint32_t* p, size_t n)
{
#ifdef MADV_POPULATE_WRITE
    const uintptr_t page = PageSize();
    const uintptr_t lo = reinterpret_cast<uintptr_t>(p) & ~(page - 1);
    const uintptr_t hi = (reinterpret_cast<uintptr_t>(p + n) + page - 1) & ~(page - 1);
    ::madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_POPULATE_WRITE);
#else
    (void)p;
    (void)n;
#endif
}

}  // namespace



int64_t CLineIndex::Offset(Row row) const
{
    const int i = row.Get();
    if (i < 0 || i >= Capacity())
        return 0;
    return InStep(StepOfEntry(m_aHighStart, i), Low(i));
}

Row CLineIndex::RowAt(int64_t offset) const
{
    // The first row that starts past offset, found among rows 1 .. Rows() - 1.
    int lo = 1, hi = m_nRows;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (Offset(Row(mid)) <= offset)
            lo = mid + 1;
        else
            hi = mid;
    }
    return Row(std::max(lo - 1, 0));
}

bool CLineIndex::Grow()
{
    // The capacity must stay a positive int like the row numbers it bounds.
    if (m_nCapacity > INT_MAX - kIndexStep)
        return false;
    auto chunk = std::make_shared<Chunk>();
    if (!chunk->Entries())
        return false;
    const bool fresh = m_aChunks.empty();
    m_aEntries.push_back(chunk->Entries());
    m_aChunks.push_back(std::move(chunk));
    m_nCapacity += kIndexStep;
    m_pSelf = this;
    if (fresh) {
        m_aHighStart.clear();
        *Entry(0) = 0;
    }
    return true;
}

bool CLineIndex::Reserve(int n)
{
    while (static_cast<int64_t>(m_nRows) + n >= Capacity())
        if (!Grow())
            return false;
    return true;
}

void CLineIndex::Clear()
{
    // Slices still reading keep their chunks.
    m_aChunks.clear();
    m_aChunks.shrink_to_fit();
    m_aEntries.clear();
    m_aEntries.shrink_to_fit();
    m_aHighStart.clear();
    m_marks.Clear();
    m_pSelf = nullptr;
    m_nRows = 0;
    m_nCapacity = 0;
    m_nShared = -1;
}

bool CLineIndex::Own(int i)
{
    if (i > m_nShared)
        return true;
    std::shared_ptr<Chunk>& chunk = m_aChunks[i >> kChunkShift];
    if (chunk->readers.load(std::memory_order_acquire) == 0)
        return true;
    auto copy = std::make_shared<Chunk>();
    if (!copy->Entries())
        return false;
    // Entries past the end entry hold nothing that is kept.
    const int first = i & ~kChunkMask;
    const int used = std::clamp(m_nRows + 1 - first, 0, kIndexStep);
    std::memcpy(copy->Entries(), chunk->Entries(), used * sizeof(uint32_t));
    m_aEntries[i >> kChunkShift] = copy->Entries();
    chunk = std::move(copy);
    return true;
}

bool CLineIndex::Set(int i, int64_t offset)
{
    if (!Own(i))
        return false;
    // Entries past i are gone, and with them the 4 GiB steps they began.
    while (!m_aHighStart.empty() && m_aHighStart.back() >= i)
        m_aHighStart.pop_back();
    for (uint64_t step = StepOf(offset); m_aHighStart.size() < step;)
        m_aHighStart.push_back(i);
    *Entry(i) = static_cast<uint32_t>(offset);
    return true;
}

bool CLineIndex::Add(int64_t end, bool continues)
{
    if (!Reserve(1) || !Set(m_nRows + 1, end))
        return false;
    ++m_nRows;
    if (continues)
        m_marks.Mark(m_nRows);
    return true;
}

void CLineIndex::SetEnd(int64_t offset, bool continues)
{
    // Most often the end stays where it is: no slice needs a copy then.
    if (IsAllocated() && Offset(Row(m_nRows)) != offset)
        Set(m_nRows, offset);
    if (continues)
        m_marks.Mark(m_nRows);
}

void CLineIndex::SetFirst(int64_t offset)
{
    if (IsAllocated() && Low(0) != offset)
        Set(0, offset);
}

void CLineIndex::Truncate(int rows, int64_t end)
{
    m_nRows = rows;
    m_marks.Truncate(rows);
    if (Offset(Row(rows)) != end || (!m_aHighStart.empty() && m_aHighStart.back() > rows))
        Set(rows, end);
}

bool CLineIndex::AppendBatch(const IndexBatch& batch)
{
    const int n = static_cast<int>(batch.rows.size());
    if (!Reserve(n))
        return false;
    const int first = m_nRows + 1;
    // Entries beyond the rows may have been read by a slice before the file
    // was cut: their chunks are copied like any entry rewritten.
    for (int i = first; i < first + n; i = (i | kChunkMask) + 1)
        if (!Own(i))
            return false;
    for (int i = first, k = 0; k < n;) {
        const int run = std::min(n - k, kIndexStep - (i & kChunkMask));
        BackEntries(Entry(i), run);
        std::memcpy(Entry(i), batch.rows.data() + k, run * sizeof(uint32_t));
        i += run;
        k += run;
    }
    for (const int k : batch.highStarts)
        m_aHighStart.push_back(first + k);
    for (const int k : batch.continuations)
        m_marks.Mark(first + k);
    m_nRows += n;
    return true;
}

std::shared_ptr<const CIndexSlice> CLineIndex::Slice(Row first, Row last)
{
    auto slice = std::shared_ptr<CIndexSlice>(new CIndexSlice);
    slice->m_first = first;
    slice->m_last = last;
    if (!IsAllocated() || last < first)
        return slice;
    const int lo = first.Get() >> kChunkShift, hi = last.Get() >> kChunkShift;
    slice->m_nChunk0 = lo;
    slice->m_aChunks.assign(m_aChunks.begin() + lo, m_aChunks.begin() + hi + 1);
    for (const auto& chunk : slice->m_aChunks)
        chunk->readers.fetch_add(1, std::memory_order_relaxed);
    slice->m_aEntries.assign(m_aEntries.begin() + lo, m_aEntries.begin() + hi + 1);
    slice->m_aHighStart.assign(m_aHighStart.begin(),
                               std::upper_bound(m_aHighStart.begin(), m_aHighStart.end(), last.Get()));
    m_nShared = std::max(m_nShared, last.Get());
    // Most files have no long line: their rows cost no bits.
    if (m_marks.Before(last.Get() + 1) != m_marks.Before(first.Get())) {
        slice->m_aContinues.assign(static_cast<size_t>(last - first) / 64 + 1, 0);
        for (Row r = first; r <= last; ++r)
            if (Continues(r))
                slice->m_aContinues[static_cast<size_t>(r - first) / 64] |= uint64_t{1} << ((r - first) % 64);
    }
    return slice;
}

CIndexSlice::~CIndexSlice()
{
    for (const auto& chunk : m_aChunks)
        chunk->readers.fetch_sub(1, std::memory_order_release);
}

int64_t CIndexSlice::Offset(Row row) const
{
    const int i = row.Get();
    const int k = (i >> CLineIndex::kChunkShift) - m_nChunk0;
    return InStep(StepOfEntry(m_aHighStart, i), m_aEntries[k][i & CLineIndex::kChunkMask]);
}

Row CIndexSlice::RowAt(int64_t offset, Row lo, Row hi) const
{
    // Offsets grow with the row: the first row past offset, less one.
    while (lo + 1 < hi) {
        const Row mid = lo + (hi - lo) / 2;
        if (Offset(mid) <= offset)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

CLineIndex::Run::Run(CLineIndex& index, int reportEvery, std::function<void(int)> report)
    : m_index(index), m_nReportEvery(reportEvery), m_report(std::move(report)),
      // A pass that adds to rows counted before reports none: the count
      // shows once it is done.
      m_nNextReport(index.m_nRows < reportEvery ? reportEvery : INT_MAX)
{
    Aim();
}

void CLineIndex::Run::Aim()
{
    // The fast way writes entries past every slice's, in the chunk of the
    // next one, up to the next report.
    const int next = m_index.m_nRows + 1;
    m_nSteps = m_index.m_aHighStart.size();
    m_nBase = m_index.m_nRows;
    if (!m_index.IsAllocated() || next >= m_index.Capacity() || next <= m_index.m_nShared) {
        m_pBase = m_pNext = m_pFastEnd = nullptr;
        return;
    }
    m_pBase = m_pNext = m_index.Entry(next);
    const int fastEnd = std::min((next | kChunkMask) + 1, m_nNextReport);
    m_pFastEnd = m_pBase + (fastEnd - next);
}

bool CLineIndex::Run::Slow(int64_t end, bool continues)
{
    m_index.m_nRows = Rows();
    const bool added = m_index.Add(end, continues);
    if (added && m_index.m_nRows == m_nNextReport) {
        m_report(m_index.m_nRows);
        m_nNextReport += m_nReportEvery;
    }
    Aim();
    return added;
}
