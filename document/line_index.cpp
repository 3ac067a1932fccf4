#include "document/line_index.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <new>

#include "document/index_batch.h"

// One part of the table of blocks, in a mapping of its own like the blocks,
// and how many slices read it: a slice lets go of it with a release, so
// that what it read happened before a write the index makes once it sees
// none left.
struct CLineIndex::TablePart {
    TablePart() : map(kTableBlocks * sizeof(IndexBlock))
    {
        if (!map.Data())
            throw std::bad_alloc();
    }
    PageMapping map;
    IndexBlock* const blocks = map.As<IndexBlock>();
    mutable std::atomic<int> readers{0};
};

namespace {

// The place a thread last read in a block of an index, and which index
// (its identity) and block it was. A thread keeps one for each of a few
// indexes, by identity, so that reading several files' rows by turns (logs
// merged by time) steps on in each instead of entering a block anew.
struct KeptPlace {
    uint64_t identity = 0;
    int block = -1;
    BlockPlace place;
};
constexpr int kKeptPlaces = 16;
thread_local KeptPlace t_kept[kKeptPlaces];

KeptPlace& KeptFor(uint64_t identity) { return t_kept[identity % kKeptPlaces]; }

template <class Table>
const IndexBlock& BlockIn(const Table& table, int b)
{
    return table[b / CLineIndex::kTableBlocks]->blocks[b % CLineIndex::kTableBlocks];
}

// The last of blocks blocks whose key (its first entry, or its offset) is at
// or below at; 0 when none is.
template <class Table, class Key>
int LastBlockAtOrBelow(const Table& table, int blocks, int64_t at, Key key)
{
    int lo = 0, hi = blocks;
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (key(BlockIn(table, mid)) <= at)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

KeptPlace& Enter(uint64_t identity, int b, const IndexBlock& block)
{
    KeptPlace& kept = KeptFor(identity);
    kept.identity = identity;
    kept.block = b;
    kept.place.Enter(block);
    return kept;
}

// The offset of entry i, which lies in one of the blocks; block(i) finds
// the block that holds it.
template <class Table, class Find>
int64_t OffsetInBlocks(uint64_t identity, const Table& table, int64_t i, Find block)
{
    KeptPlace* kept = &KeptFor(identity);
    if (kept->identity != identity || i < kept->place.first || i >= kept->place.first + kept->place.entries) {
        const int b = block(i);
        kept = &Enter(identity, b, BlockIn(table, b));
    }
    kept->place.MoveTo(static_cast<int>(i - kept->place.first));
    return kept->place.offset;
}

// The last entry of the blocks whose offset is at or before offset; 0 when none is.
template <class Table>
int64_t LastInBlocks(uint64_t identity, const Table& table, int blocks, int64_t offset)
{
    KeptPlace* kept = &KeptFor(identity);
    const bool there = kept->identity == identity && kept->block < blocks && kept->place.base <= offset
                       && (kept->block + 1 == blocks || BlockIn(table, kept->block + 1).base > offset);
    if (!there) {
        const int b = LastBlockAtOrBelow(table, blocks, offset, [](const IndexBlock& block) { return block.base; });
        kept = &Enter(identity, b, BlockIn(table, b));
    }
    kept->place.MoveToLastAtOrBefore(offset);
    return kept->place.first + kept->place.k;
}

// The last entry at or before offset among the blocks and then the n
// entries of the tail, which starts at entry tailFirst; 0 when none is.
template <class Table>
int64_t LastAtOrBefore(uint64_t identity, const Table& table, int blocks, int64_t tailFirst, const int64_t* tail,
                       int n, int64_t offset)
{
    if (n > 0 && (offset >= tail[0] || blocks == 0))
        return tailFirst + std::max<int64_t>(std::upper_bound(tail, tail + n, offset) - tail - 1, 0);
    if (blocks == 0)
        return 0;
    return LastInBlocks(identity, table, blocks, offset);
}

}  // namespace

const IndexBlock& CLineIndex::Block(int b) const { return BlockIn(m_aTable, b); }

void CLineIndex::NewIdentity()
{
    static std::atomic<uint64_t> s_last{0};
    m_nIdentity = s_last.fetch_add(1, std::memory_order_relaxed) + 1;
}

int64_t CLineIndex::Offset(Row row) const
{
    const int i = row.Get();
    if (!IsAllocated() || i < 0 || i > m_nRows)
        return 0;
    if (i >= m_nTailFirst)
        return m_aTail[i - m_nTailFirst];
    return OffsetInBlocks(m_nIdentity, m_aTable, i, [this](int64_t e) {
        // The block of the group's first entry, or one of the few after it.
        int b = m_aGroupBlock[e / kBlockEntries];
        while (b + 1 < m_nBlocks && Block(b + 1).first <= e)
            ++b;
        return b;
    });
}

Row CLineIndex::RowAt(int64_t offset) const
{
    if (m_nRows == 0)
        return Row(0);
    const int64_t e = LastAtOrBefore(m_nIdentity, m_aTable, m_nBlocks, m_nTailFirst, m_aTail, TailEntries(), offset);
    return Row(static_cast<int>(std::min<int64_t>(e, m_nRows - 1)));
}

bool CLineIndex::Grow()
{
    // The capacity must stay a positive int like the row numbers it bounds.
    if (m_nCapacity > INT_MAX - kIndexStep)
        return false;
    const bool fresh = !IsAllocated();
    if (!m_pArena) {
        try {
            auto store = std::make_shared<CBlockStore>();
            m_pArena = std::make_unique<CBlockArena>(store, kIndexStepBytes);
            m_aStores.push_back(std::move(store));
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    // The room a step of rows needs, taken now, so that one can fail here
    // rather than while the rows are added.
    if (!m_pArena->Refill())
        return false;
    m_nCapacity += kIndexStep;
    m_pSelf = this;
    if (fresh) {
        NewIdentity();
        m_nTailFirst = 0;
        m_aTail[0] = 0;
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
    // Slices still reading keep their parts of the table and their stores.
    m_aTable.clear();
    m_aTable.shrink_to_fit();
    m_aStores.clear();
    m_aStores.shrink_to_fit();
    m_aGroupBlock.clear();
    m_aGroupBlock.shrink_to_fit();
    m_pArena.reset();
    m_marks.Clear();
    m_pSelf = nullptr;
    m_nBlocks = 0;
    m_nTailFirst = 0;
    m_nRows = 0;
    m_nCapacity = 0;
    m_nSharedBlocks = 0;
    NewIdentity();
}

bool CLineIndex::PutBlock(int b, const IndexBlock& block)
{
    const auto part = static_cast<size_t>(b / kTableBlocks);
    try {
        if (part == m_aTable.size())
            m_aTable.push_back(std::make_shared<TablePart>());
        std::shared_ptr<TablePart>& p = m_aTable[part];
        if (b < m_nSharedBlocks && p->readers.load(std::memory_order_acquire) != 0) {
            auto copy = std::make_shared<TablePart>();
            // Rows past the blocks hold nothing that is kept.
            const int used = std::clamp(m_nBlocks - static_cast<int>(part) * kTableBlocks, 0, kTableBlocks);
            std::copy(p->blocks, p->blocks + used, copy->blocks);
            p = std::move(copy);
        }
        p->blocks[b % kTableBlocks] = block;
        // A block at the end begins the groups whose first entry it holds.
        if (b == m_nBlocks)
            while (static_cast<int64_t>(m_aGroupBlock.size()) * kBlockEntries < block.first + BlockEntries(block.data))
                m_aGroupBlock.push_back(b);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool CLineIndex::SealTail()
{
    const int n = TailEntries();
    if (n == 0)
        return true;
    const uint8_t* data = EncodeBlock(m_aTail, n, *m_pArena);
    if (!data || !PutBlock(m_nBlocks, {m_nTailFirst, m_aTail[0], data}))
        return false;
    ++m_nBlocks;
    m_nTailFirst += n;
    return true;
}

void CLineIndex::OpenLastBlock()
{
    const IndexBlock& block = Block(--m_nBlocks);
    DecodeBlock(block.data, block.base, m_aTail);
    m_nTailFirst = block.first;
    m_aGroupBlock.resize(static_cast<size_t>((m_nTailFirst + kBlockEntries - 1) / kBlockEntries));
    NewIdentity();
}

bool CLineIndex::Set(int i, int64_t offset)
{
    if (i < m_nTailFirst && TailEntries() == 0 && i >= Block(m_nBlocks - 1).first)
        OpenLastBlock();
    if (i >= m_nTailFirst) {
        m_aTail[i - m_nTailFirst] = offset;
        return true;
    }
    // A block before the last: written anew elsewhere.
    const int b = LastBlockAtOrBelow(m_aTable, m_nBlocks, i, [](const IndexBlock& block) { return block.first; });
    const IndexBlock block = Block(b);
    int64_t entries[kBlockEntries];
    DecodeBlock(block.data, block.base, entries);
    entries[i - block.first] = offset;
    const uint8_t* data = EncodeBlock(entries, BlockEntries(block.data), *m_pArena);
    if (!data || !PutBlock(b, {block.first, entries[0], data}))
        return false;
    NewIdentity();
    return true;
}

bool CLineIndex::Add(int64_t end, bool continues)
{
    if (!Reserve(1) || (TailEntries() == kBlockEntries && !SealTail()))
        return false;
    m_aTail[TailEntries()] = end;
    ++m_nRows;
    if (continues)
        m_marks.Mark(m_nRows);
    return true;
}

void CLineIndex::SetEnd(int64_t offset, bool continues)
{
    // Most often the end stays where it is.
    if (IsAllocated() && Offset(Row(m_nRows)) != offset)
        Set(m_nRows, offset);
    if (continues)
        m_marks.Mark(m_nRows);
}

void CLineIndex::SetFirst(int64_t offset)
{
    if (IsAllocated() && Offset(Row(0)) != offset)
        Set(0, offset);
}

void CLineIndex::Truncate(int rows, int64_t end)
{
    m_marks.Truncate(rows);
    if (rows < m_nTailFirst) {
        // The block that holds the new end entry comes back into the tail,
        // the ones after it leave the table.
        m_nBlocks = LastBlockAtOrBelow(m_aTable, m_nBlocks, rows, [](const IndexBlock& block) { return block.first; }) + 1;
        OpenLastBlock();
    }
    m_nRows = rows;
    m_aTail[rows - m_nTailFirst] = end;
}

bool CLineIndex::AppendBatch(const IndexBatch& batch)
{
    const int64_t rows = static_cast<int64_t>(m_nRows) + batch.rows;
    if (rows >= INT_MAX - kIndexStep || (!IsAllocated() && !Grow()))
        return false;
    if (batch.rows == 0)
        return true;
    // The rows so far end in a block of their own; the batch's follow it.
    if (!SealTail())
        return false;
    const int64_t first = m_nRows + 1;
    for (const IndexBlock& block : batch.blocks) {
        if (!PutBlock(m_nBlocks, {first + block.first, block.base, block.data}))
            return false;
        ++m_nBlocks;
    }
    if (batch.store && std::find(m_aStores.begin(), m_aStores.end(), batch.store) == m_aStores.end())
        m_aStores.push_back(batch.store);
    for (const int k : batch.continuations)
        m_marks.Mark(static_cast<int>(first + k));
    m_nRows = static_cast<int>(rows);
    m_nTailFirst = rows + 1;
    // The batch brought the memory of its rows: the capacity only counts them.
    m_nCapacity = std::max<int64_t>(m_nCapacity, (rows + kIndexStep) / kIndexStep * kIndexStep);
    return true;
}

std::shared_ptr<const CIndexSlice> CLineIndex::Slice(Row first, Row last)
{
    auto slice = std::shared_ptr<CIndexSlice>(new CIndexSlice);
    slice->m_first = first;
    slice->m_last = last;
    if (!IsAllocated() || last < first)
        return slice;
    slice->m_nIdentity = m_nIdentity;
    slice->m_nBlocks = m_nBlocks;
    const auto parts = static_cast<size_t>((m_nBlocks + kTableBlocks - 1) / kTableBlocks);
    slice->m_aTable.assign(m_aTable.begin(), m_aTable.begin() + parts);
    for (const auto& part : slice->m_aTable)
        part->readers.fetch_add(1, std::memory_order_relaxed);
    m_nSharedBlocks = std::max(m_nSharedBlocks, m_nBlocks);
    slice->m_aStores = m_aStores;
    slice->m_nTailFirst = m_nTailFirst;
    if (last.Get() >= m_nTailFirst)
        slice->m_aTail.assign(m_aTail, m_aTail + (last.Get() - m_nTailFirst + 1));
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
    for (const auto& part : m_aTable)
        part->readers.fetch_sub(1, std::memory_order_release);
}

int64_t CIndexSlice::Offset(Row row) const
{
    const int i = row.Get();
    if (i >= m_nTailFirst)
        return m_aTail[i - m_nTailFirst];
    return OffsetInBlocks(m_nIdentity, m_aTable, i, [this](int64_t e) {
        return LastBlockAtOrBelow(m_aTable, m_nBlocks, e, [](const IndexBlock& block) { return block.first; });
    });
}

Row CIndexSlice::RowAt(int64_t offset, Row lo, Row hi) const
{
    const int64_t e = LastAtOrBefore(m_nIdentity, m_aTable, m_nBlocks, m_nTailFirst, m_aTail.data(),
                                     static_cast<int>(m_aTail.size()), offset);
    return Row(static_cast<int>(std::clamp<int64_t>(e, lo.Get(), std::max(hi.Get() - 1, lo.Get()))));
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
    // The fast way writes into the tail while it has room, short of the
    // capacity and of the next report.
    m_nBase = m_index.m_nRows;
    const int held = m_index.IsAllocated() ? m_index.TailEntries() : kBlockEntries;
    const int64_t room = std::min<int64_t>({kBlockEntries - held, int64_t(m_index.Capacity()) - 1 - m_nBase,
                                            int64_t(m_nNextReport) - 1 - m_nBase});
    if (room <= 0) {
        m_pBase = m_pNext = m_pFastEnd = nullptr;
        return;
    }
    m_pBase = m_pNext = m_index.m_aTail + held;
    m_pFastEnd = m_pBase + room;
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
