// The line index: where every row of the file starts.
//
// Entries. Entry r, for 0 <= r < Rows(), is the offset of the first byte of
// row r; entry Rows() is the end entry, just past the line end of the last
// row. Entries never fall (entry r <= entry r + 1), and entry 0 is 0, or 3
// when the file begins with a UTF-8 byte-order mark read as one. A row's
// bytes are those from its entry to the next one: its text and, for the
// last row of a line, the line end. A line of more than kMaxLineText bytes
// of text is cut into rows of at most that many, never inside a character;
// every row after a line's first is marked as continuing it. A last line
// without a line end has its end entry 2 bytes past the end of the file,
// where a CR LF would put it, so that it reads as the lines before it do.
//
// Storage. Blocks of up to kBlockEntries entries (document/index_blocks.h):
// each the 64-bit offset of its first entry and the differences of the
// others in 1 or 2 bytes, with an escape for a difference that needs more;
// a line of the benchmark log or a short line costs a byte. A table of the
// blocks (the number of the first entry, its offset and where the block
// lies: 24 bytes a block, in parts of kTableBlocks that never move) leads
// to them; the entries since the last block, up to kBlockEntries of them,
// are held whole in the tail until they fill a block. The blocks themselves
// never change once written: the one pass writes them as its tail fills,
// the build's threads write the blocks of their pieces into memory of their
// own, which the index takes over with the batch that brings them. The
// continuation marks are a CRowMarks: a bit a row, allocated only once a
// line is cut, and a count a block of 512 rows.
//
// Costs. About 1.1 bytes a row where the rows are shorter than 255 bytes
// (a byte, a 4-byte header and 24 bytes of the table a block), 2.1 bytes
// where they are longer. Offset: O(1): the tail's rows at once, others
// through the block of every kBlockEntries-th entry (4 bytes each, kept for
// this thread's reads only), a step or two past it, and at most
// kBlockEntries differences added (4 cache lines, 16 bytes a step); each
// thread keeps its place in the last block it read, so that the next or
// the previous row costs one difference. A slice's Offset finds the block
// in O(log b) in the b blocks instead. RowAt: O(log b) and the differences
// to the row within its block. Continues, LineOf and Lines: O(1);
// FirstRowOf: O(log n); adding a row: O(1), with a block written every
// kBlockEntries rows. No caller sees how the entries are laid out: they go
// in as offsets and come out as offsets.
//
// Slices. A reader on another thread gets a CIndexSlice of rows first ..
// last: it holds the parts of the table and the stores of the blocks that
// cover them (not a copy), a copy of the tail's entries up to last (at most
// kBlockEntries numbers) and of the marks of its rows (a bit a row, only
// where a line of the range was cut). The index goes on growing meanwhile:
// new blocks go into memory no slice reads, and new rows of the table into
// places past every slice's. A block is never written again: where an entry
// in a block must change (the first entry, rows dropped after the file was
// cut, the end entry moved after a batch) the block is read back into the
// tail or written anew elsewhere, and a part of the table that a slice may
// be reading is copied before it changes. A slice therefore reads the rows
// as they were when it was made, for as long as it lives, and a dropped
// index lives on in the slices still reading it.
//
// All but the slices' reads happen on the thread that owns the index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "document/index_blocks.h"
#include "document/row_line.h"
#include "document/row_marks.h"

struct IndexBatch;

constexpr int kIndexStep = 524288;  // the capacity grows by this many entries
// What a step of capacity maps for the index's own blocks: a step of rows at
// the wider width and the blocks' headers.
constexpr size_t kIndexStepBytes = kIndexStep * 2 + (64 << 10);

class CIndexSlice;

class CLineIndex {
public:
    CLineIndex() = default;
    CLineIndex(const CLineIndex&) = delete;
    CLineIndex& operator=(const CLineIndex&) = delete;

    // Whether there is an index (room for entries was taken); without one
    // there are no rows and no capacity.
    bool IsAllocated() const { return m_pSelf; }
    // Rows indexed, and the entries the index has room for (always more).
    int Rows() const { return m_nRows; }
    int Capacity() const { return m_nCapacity; }
    // The same as lasting references, for the document's names of them:
    // this index once there is one, else null; the rows; the capacity.
    const CLineIndex* const& SelfRef() const { return m_pSelf; }
    const int& RowsRef() const { return m_nRows; }
    const int& CapacityRef() const { return m_nCapacity; }

    // The offset of entry row (0 <= row <= Rows()); 0 outside them.
    int64_t Offset(Row row) const;
    // The row that holds the byte at offset: the last one (of 0 .. Rows() - 1)
    // that starts at or before it; row 0 without rows.
    Row RowAt(int64_t offset) const;
    // The row holds the middle or the end of a line that began on a row above.
    bool Continues(Row row) const { return m_marks.IsMarked(row.Get()); }
    // The line row belongs to; for Rows(), the line count.
    Line LineOf(Row row) const { return Line(row.Get() - m_marks.Before(row.Get() + 1)); }
    // The first row of line; Rows() for a line past the last.
    Row FirstRowOf(Line line) const { return Row(m_marks.FirstRowOf(line.Get(), m_nRows)); }
    // Lines, as a line counter counts them.
    int Lines() const { return m_nRows - m_marks.Before(m_nRows); }

    // Rows first .. last (last <= Rows(): the end entry of the row before)
    // for a reader on another thread.
    std::shared_ptr<const CIndexSlice> Slice(Row first, Row last);

    // Room for one step of entries more (the first step makes the index,
    // with entry 0 at 0); false when there is none.
    bool Grow();
    // Room for n rows more than there are; false when there is none.
    bool Reserve(int n);
    // Drops the index: no rows, no capacity.
    void Clear();

    // One row more, which ends where the row after it starts, at end (the
    // new end entry); false when the index cannot grow. continues: the row
    // that starts at end continues the line of the row added.
    bool Add(int64_t end, bool continues = false);
    // The end entry becomes offset; continues: the row that will start there
    // continues the line of the last row.
    void SetEnd(int64_t offset, bool continues = false);
    // Entry 0 becomes offset (where row 0's text begins).
    void SetFirst(int64_t offset);
    // Keeps rows 0 .. rows - 1, and gives row rows - 1 the end entry end.
    void Truncate(int rows, int64_t end);
    // Adds the rows of a batch of the build after the last, taking over its
    // blocks; false when the index cannot grow.
    bool AppendBatch(const IndexBatch& batch);

    // Rows added one after the other by a pass over the file, at the cost of
    // a store each into the tail: only the row that fills a block or makes a
    // report takes the longer way. The index's row count is brought up to
    // date by Rows() and when the run ends.
    class Run {
    public:
        // report(rows) is called when the rows reach every multiple of reportEvery.
        Run(CLineIndex& index, int reportEvery, std::function<void(int)> report);
        ~Run() { m_index.m_nRows = Rows(); }
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;

        // A row that starts at end, after a line end; false when the index
        // cannot grow.
        bool Line(int64_t end)
        {
            if (m_pNext < m_pFastEnd) [[likely]] {
                *m_pNext++ = end;
                return true;
            }
            return Slow(end, false);
        }
        // A cut inside a line: the row that starts at end continues it.
        bool Piece(int64_t end) { return Slow(end, true); }
        int Rows() const { return m_nBase + static_cast<int>(m_pNext - m_pBase); }

    private:
        bool Slow(int64_t end, bool continues);
        void Aim();

        CLineIndex& m_index;
        const int m_nReportEvery;
        std::function<void(int)> m_report;
        int m_nNextReport;
        int m_nBase = 0;              // the row count m_pBase stands for
        int64_t* m_pBase = nullptr;   // the tail's entry m_nBase + 1
        int64_t* m_pNext = nullptr;
        int64_t* m_pFastEnd = nullptr;
    };

    // Blocks of the table in one of its parts.
    static constexpr int kTableBlocks = 4096;

private:
    struct TablePart;
    friend class CIndexSlice;

    int Blocks() const { return m_nBlocks; }
    const IndexBlock& Block(int b) const;
    int TailEntries() const { return static_cast<int>(m_nRows + 1 - m_nTailFirst); }
    // Entry i (i <= Rows()) becomes offset.
    bool Set(int i, int64_t offset);
    // The tail's entries become a block at the table's end.
    bool SealTail();
    // Block b of the table becomes block; the part it lies in is copied
    // first when a slice may be reading it. False without room.
    bool PutBlock(int b, const IndexBlock& block);
    // The last block leaves the table, its entries back in the tail, which
    // they begin again.
    void OpenLastBlock();
    // Made whenever the table's blocks change other than at its end: the
    // places that threads keep in blocks know their index by it.
    void NewIdentity();

    std::vector<std::shared_ptr<TablePart>> m_aTable;
    std::vector<std::shared_ptr<CBlockStore>> m_aStores;  // where the blocks lie
    std::unique_ptr<CBlockArena> m_pArena;                // where this thread writes its own
    // For each kBlockEntries entries in blocks, the block of the first one.
    std::vector<int> m_aGroupBlock;
    int m_nBlocks = 0;
    int64_t m_nTailFirst = 0;               // the tail's first entry
    int64_t m_aTail[kBlockEntries] = {};    // entries m_nTailFirst .. Rows()
    CRowMarks m_marks;
    const CLineIndex* m_pSelf = nullptr;
    int m_nRows = 0;
    int m_nCapacity = 0;
    int m_nSharedBlocks = 0;  // blocks of the table a slice was made to read
    uint64_t m_nIdentity = 0;
};

// Rows of an index, read on another thread (see above): what the rows were
// when the slice was made. Any number of threads may read one slice.
class CIndexSlice {
public:
    ~CIndexSlice();
    CIndexSlice(const CIndexSlice&) = delete;
    CIndexSlice& operator=(const CIndexSlice&) = delete;

    Row First() const { return m_first; }
    Row Last() const { return m_last; }
    // The offset of row, First() <= row <= Last().
    int64_t Offset(Row row) const;
    // The row of [lo, hi) that holds offset: the last one starting at or before it.
    Row RowAt(int64_t offset, Row lo, Row hi) const;
    // Row holds the middle or the end of a line that began on a row above;
    // false outside First() .. Last().
    bool Continues(Row row) const
    {
        const auto bit = static_cast<uint64_t>(row - m_first);
        return row >= m_first && bit / 64 < m_aContinues.size() && (m_aContinues[bit / 64] >> (bit % 64) & 1);
    }

private:
    friend class CLineIndex;
    CIndexSlice() = default;

    Row m_first, m_last;
    std::vector<std::shared_ptr<const CLineIndex::TablePart>> m_aTable;  // the parts up to m_nBlocks
    std::vector<std::shared_ptr<CBlockStore>> m_aStores;
    int m_nBlocks = 0;
    int64_t m_nTailFirst = 0;
    std::vector<int64_t> m_aTail;        // the index's tail from m_nTailFirst up to m_last
    std::vector<uint64_t> m_aContinues;  // from m_first on; empty when no row of the range continues a line
    uint64_t m_nIdentity = 0;
};
