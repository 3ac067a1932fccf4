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
// Storage. 4 bytes an entry: the low 32 bits of the offset, in chunks of
// kIndexStep entries (2 MiB of their own mapping) that never move once
// made, so that the capacity grows a chunk at a time and a dropped index
// goes back to the system whole. The high bits come from the 4 GiB steps:
// for every multiple k of 4 GiB the file reaches, the first row whose offset
// lies at or past it; the high word of entry r is the number of steps that
// begin at or below r. The continuation marks are a CRowMarks: a bit a row,
// allocated only once a line is cut, and a count a block of 512 rows.
//
// Costs. Offset and Continues: O(1) below 4 GiB, O(log s) in the s steps
// past it; RowAt and FirstRowOf: O(log n); LineOf and Lines: O(1); adding a
// row: O(1), with a chunk mapped every kIndexStep rows. No caller sees how
// the entries are laid out: they go in as offsets and come out as offsets.
//
// Slices. A reader on another thread gets a CIndexSlice of rows first ..
// last: it holds the chunks that cover them (not a copy), a copy of the
// steps up to last (a few numbers) and of the marks of its rows (a bit a
// row, only where a line of the range was cut). The index goes on growing
// meanwhile: new rows go into entries no slice reads, or new chunks. Before
// it writes an entry that a slice may be reading (the end entry moved, rows
// dropped after the file was cut, the byte-order mark read otherwise) it
// copies that chunk, unless no slice holds it any more; a slice therefore
// reads the rows as they were when it was made, for as long as it lives,
// and a dropped index lives on in the slices still reading it.
//
// All but the slices' reads happen on the thread that owns the index.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "document/offset_steps.h"
#include "document/page_mapping.h"
#include "document/row_line.h"
#include "document/row_marks.h"

struct IndexBatch;

constexpr int kIndexStep = 524288;  // the capacity grows by this many entries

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

    // The offset of entry row (0 <= row <= Rows()); 0 outside the capacity.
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
    // Adds the rows of a batch of the build after the last; false when the
    // index cannot grow.
    bool AppendBatch(const IndexBatch& batch);

    // Rows added one after the other by a pass over the file, at the cost of
    // a store each: the run keeps where the next entry goes, and only the
    // row that needs a new chunk, a new 4 GiB step or a report takes the
    // longer way. The index's row count is brought up to date by Rows() and
    // when the run ends.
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
            if (m_pNext < m_pFastEnd && StepOf(end) == m_nSteps) [[likely]] {
                *m_pNext++ = static_cast<uint32_t>(end);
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
        uint64_t m_nSteps = 0;         // 4 GiB steps so far
        int m_nBase = 0;               // the row count m_pBase stands for
        uint32_t* m_pBase = nullptr;   // entry m_nBase + 1 of the chunk written to
        uint32_t* m_pNext = nullptr;
        uint32_t* m_pFastEnd = nullptr;
    };

private:
    struct Chunk;
    friend class CIndexSlice;
    static constexpr int kChunkShift = 19;
    static_assert(kIndexStep == 1 << kChunkShift);
    static constexpr int kChunkMask = kIndexStep - 1;

    uint32_t* Entry(int i) { return m_aEntries[i >> kChunkShift] + (i & kChunkMask); }
    uint32_t Low(int i) const { return m_aEntries[i >> kChunkShift][i & kChunkMask]; }
    // Entry i is about to be written: its chunk is copied first when a slice
    // may be reading it. False when there was no room for the copy.
    bool Own(int i);
    // Entry i (i <= Capacity() - 1) becomes offset, with the steps it begins or ends.
    bool Set(int i, int64_t offset);

    std::vector<std::shared_ptr<Chunk>> m_aChunks;
    std::vector<uint32_t*> m_aEntries;  // each chunk's entries, for the reads
    std::vector<int> m_aHighStart;      // the first row at or past each 4 GiB step
    CRowMarks m_marks;
    const CLineIndex* m_pSelf = nullptr;
    int m_nRows = 0;
    int m_nCapacity = 0;
    int m_nShared = -1;  // the last entry a slice was made to read
};

// Rows of an index, read on another thread (see above): what the rows were
// when the slice was made.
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
    std::vector<std::shared_ptr<const CLineIndex::Chunk>> m_aChunks;  // from the chunk of m_first on
    std::vector<const uint32_t*> m_aEntries;  // each one's entries
    int m_nChunk0 = 0;               // the index's number of m_aChunks[0]
    std::vector<int> m_aHighStart;   // the steps that begin at or below m_last
    std::vector<uint64_t> m_aContinues;  // from m_first on; empty when no row of the range continues a line
};
