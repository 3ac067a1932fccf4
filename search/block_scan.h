// Finds where a run of bytes occurs in the document's file by reading it in
// large blocks (search/block_reader.h), so that a search tests only the
// lines that hold the run. The blocks are the text the document shows: read
// through a mapping of the file where it can be mapped, and copied where the
// line reader's block holds bytes of theirs (which it shows even when the
// file changed since) or the mapping faults.
#pragma once

#include <cstdint>
#include <string_view>

#include "search/block_reader.h"

class CDoc;

constexpr int kScanBlock = 1 << 20;   // places per block; blocks start at multiples of it
constexpr int kScanOverlap = 4096;    // bytes read past a block for a run that crosses its end
constexpr int64_t kScanFailed = -2;   // the file could not be read (the message was shown)

class CBlockScan {
public:
    explicit CBlockScan(CDoc& doc);
    CBlockScan(const CBlockScan&) = delete;
    CBlockScan& operator=(const CBlockScan&) = delete;

    // Runs longer than the overlap are looked for by their start: a place
    // found is then only where the run may occur.
    static std::string_view Usable(std::string_view run);

    // The first place in [from, to) where run begins and which it fits in
    // before to, looked for in the block that holds from only. -1 when the
    // block holds none; *scanned is then where the next block begins (to at
    // most, and to where the file ends before it).
    int64_t Forward(std::string_view run, int64_t from, int64_t to, int64_t* scanned);
    // The last place below to where run begins and fits in before limit,
    // looked for in the block that holds to - 1 only. -1 when it holds none;
    // *scanned is then that block's start.
    int64_t Backward(std::string_view run, int64_t to, int64_t limit, int64_t* scanned);

    // Forgets the held bytes: the file may have changed meanwhile.
    void Drop() { m_reader.Drop(); }

private:
    CBlockReader m_reader;
};
