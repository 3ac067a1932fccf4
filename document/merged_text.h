// The text of several logs merged by time (document/merged_logs.h), read as
// one: a merged row's bytes are its file row's, line end included. A read
// finds the row at its offset in the merged index (O(log n)) and then copies
// row after row from the files, each through a read-ahead buffer of its own,
// so that a run through the merged text reads each file in order, a block
// at a time. Nothing of it can be mapped.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "document/file_reader.h"
#include "document/row_line.h"

class CIndexSlice;

constexpr int kMapChunk = 1 << 16;  // entries of the row map a chunk

// Where a merged row comes from.
struct MergedRow {
    int file;
    Row row;
};

// A row map's entry: the file in the bits above rowBits, its row below.
inline MergedRow MapEntryRow(uint32_t entry, int rowBits)
{
    return {static_cast<int>(entry >> rowBits), Row(static_cast<int>(entry & ((uint32_t(1) << rowBits) - 1)))};
}

// What a reader on another thread reads the merged text through: the rows
// as they were when it was made.
struct MergedSnapshot {
    using MapChunk = std::vector<uint32_t>;
    int rows = 0;
    int rowBits = 31;
    std::shared_ptr<const CIndexSlice> merged;              // rows 0 .. rows
    std::vector<std::shared_ptr<const CIndexSlice>> files;  // each file's merged rows
    std::vector<std::shared_ptr<const MapChunk>> map;
    MergedRow At(int row) const { return MapEntryRow((*map[row / kMapChunk])[row % kMapChunk], rowBits); }
};

class CMergedText : public CFileReader {
public:
    // readers: one a file, of this reader's own.
    CMergedText(std::shared_ptr<const MergedSnapshot> snapshot, std::vector<std::unique_ptr<CFileReader>> readers);
    ~CMergedText() override;

    int64_t Read(char* out, int64_t offset, int64_t n) override;
    std::unique_ptr<CFileReader> Clone() const override;
    int MappableFd(int64_t, int64_t) override { return -1; }

private:
    struct Buffer {
        std::unique_ptr<char[]> data;
        int64_t start = 0;
        int64_t held = 0;
    };
    // Up to n bytes of file from offset, through its buffer; -1 on a failed read.
    int64_t ReadFile(int file, char* out, int64_t offset, int64_t n);

    std::shared_ptr<const MergedSnapshot> m_snapshot;
    std::vector<std::unique_ptr<CFileReader>> m_readers;
    std::vector<Buffer> m_buffers;
};
