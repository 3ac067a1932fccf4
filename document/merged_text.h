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
#include "document/row_map.h"

class CIndexSlice;

// What a reader on another thread reads the merged text through: the rows
// as they were when it was made.
struct MergedSnapshot {
    int rows = 0;
    std::shared_ptr<const CIndexSlice> merged;              // rows 0 .. rows
    std::vector<std::shared_ptr<const CIndexSlice>> files;  // each file's merged rows
    CRowMap map;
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
