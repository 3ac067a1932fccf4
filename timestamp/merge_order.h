// The order of several logs merged by time: an index of (file, record)
// pairs, one 32-bit entry a record (the file in the top bits, as few as the
// number of files needs, the record's number within its file below), so a
// merged line costs at most 4 bytes beside the files' own indexes (8 while
// the entries' vector has grown and not yet been filled).
//
// The merge is stable: records of equal stamps keep the order of their
// files, and each file's records keep their own order (a file out of order
// stays so, as a merge of sorted runs would leave it). A file's first record
// without a stamp (its rows before any stamp) counts as older than every
// stamp. Records are merged by a heap of the files' next stamps: O(records
// × log files).
//
// Files grow: new records merge in at their time. Extend finds by binary
// search the first entry not older than the oldest new record (O(log n)
// stamps read), reads the stamps of the entries after it, and merges those
// with the new records anew: O(log n + entries after it + new records),
// which for a log written as it goes is a few entries. For files in order
// the result is the merge of the grown files from scratch.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

struct MergedRecord {
    int file;
    uint32_t record;
    bool operator==(const MergedRecord&) const = default;
};

class CMergeOrder {
public:
    // The stamp of a file's record, for Extend.
    using RecordStampFn = std::function<int64_t(int file, uint32_t record)>;

    // Merges the files, each given as its records' stamps in file order.
    // false, and no order, when a file has more records than an entry can
    // number (2^31 for two files, 2^28 for sixteen).
    bool Build(std::span<const std::span<const int64_t>> files);
    // Each file's records after those merged so far (no file added); false,
    // and the order as it was, when a file would outgrow its entries.
    bool Extend(std::span<const std::span<const int64_t>> added, const RecordStampFn& stampOf);

    size_t Size() const { return m_entries.size(); }
    MergedRecord At(size_t i) const
    {
        const uint32_t e = m_entries[i];
        return {static_cast<int>(e >> m_recordBits), e & m_recordMask};
    }
    uint32_t RecordsOf(int file) const { return m_records[file]; }
    // What the order holds in memory, in bytes.
    size_t MemoryBytes() const { return m_entries.capacity() * sizeof(uint32_t) + m_records.capacity() * sizeof(uint32_t); }

private:
    struct Run {
        std::span<const int64_t> stamps;
        uint32_t firstRecord;
    };
    void Merge(std::span<const Run> runs);
    bool Fits(std::span<const std::span<const int64_t>> added) const;

    std::vector<uint32_t> m_entries;
    std::vector<uint32_t> m_records;  // records merged of each file
    int m_recordBits = 32;
    uint32_t m_recordMask = 0;
};
