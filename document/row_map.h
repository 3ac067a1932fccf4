// Where each row of several files merged into one comes from: its file, and
// its row there. The rows of each file come in that file's order, so a
// row's place in its file is the count of that file's rows before it: the
// map stores only the file, 4 bits a row, and for every block of 64 rows how
// many rows of each file came before it. A row is found in O(1): the count
// of its block plus the rows of its file among at most 63 before it in the
// block, 16 at a time. That is half a byte a row, plus 4 bytes a file every
// 64 rows (0.75 bytes a row for 4 files, 1.5 for 16).
//
// The rows are held in chunks of kChunkRows. A copy of the map (for a
// reader on another thread) shares them; the map copies its last chunk
// before it writes to it while a copy still holds it, so a copy reads the
// rows as they were when it was made.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "document/row_line.h"

constexpr int kMaxMapFiles = 16;  // what 4 bits tell apart

// Where a merged row comes from.
struct MergedRow {
    int file;
    Row row;
};

class CRowMap {
public:
    static constexpr int kChunkRows = 1 << 16;

    explicit CRowMap(int files = 0) : m_nFiles(files), m_fileRows(files, 0) {}

    int Rows() const { return m_nRows; }
    // The rows of file so far.
    int RowsOf(int file) const { return m_fileRows[file]; }
    // The next row of file (file < the files the map was made for).
    void Add(int file);
    MergedRow At(Row row) const;
    // What the map holds in memory, in bytes.
    size_t MemoryBytes() const;

private:
    static constexpr int kBlockRows = 64;
    struct Chunk {
        uint64_t files[kChunkRows / 16] = {};  // 4 bits a row
        std::vector<uint32_t> before;          // a block's rows of each file before it
    };

    int m_nFiles;
    int m_nRows = 0;
    std::vector<int> m_fileRows;
    std::vector<std::shared_ptr<Chunk>> m_chunks;
};
