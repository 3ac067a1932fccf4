/*
 * Searches a file for a run of bytes, one block of a fixed grid per call. Forward and Backward
 * fetch the block through the shared m_reader, so calls within the same block can reuse its bytes
 * until Drop. When nothing is found, scanned gives the bound to continue from: the next from for
 * Forward, the next to for Backward.
 */
#include "search/block_scan.h"

#include <algorithm>

#include "document/doc.h"
#include "regex/find_bytes.h"

namespace {

constexpr int kBlockBytes = kScanBlock + kScanOverlap;

int64_t BlockStart(int64_t offset) { return offset - offset % kScanBlock; }

const unsigned char* Bytes(const char* p) { return reinterpret_cast<const unsigned char*>(p); }

}  // namespace

CBlockScan::CBlockScan(CDoc& doc) : m_reader(doc.ShownText(), OnFault::CopyAgain, kBlockBytes) {}

std::string_view CBlockScan::Usable(std::string_view run)
{
    // A run that begins on a block's last byte needs its size less one bytes beyond the block, so
    // 4097 is the longest the overlap can complete.
    return run.substr(0, kScanOverlap + 1);
}

int64_t CBlockScan::Forward(std::string_view run, int64_t from, int64_t to, int64_t* scanned)
{
    run = Usable(run);
    const int64_t m = static_cast<int64_t>(run.size());
    const int64_t blockEnd = std::min(BlockStart(from) + kScanBlock, to);
    *scanned = blockEnd;
    if (from >= blockEnd)
        return -1;
    const int64_t readEnd = std::min(BlockStart(from) + kScanBlock + kScanOverlap, to);
    int64_t found = -1;
    auto scan = [&](const HeldBlock& block) {
        // Cleared here because the scan runs a second time after a fault.
        found = -1;
        const int64_t end = std::min(readEnd, block.start + block.size);
        *scanned = block.atEnd && end < blockEnd ? to : blockEnd;  // nothing of the file lies past end
        // Also catches a file that ends before from, where the difference is negative and must not
        // reach the cast to size_t.
        if (end - from < m)
            return;
        const unsigned char* hay = Bytes(block.bytes) + (from - block.start);
        // The places of this block only: the run may end in the overlap.
        const size_t n = static_cast<size_t>(std::min(end, blockEnd + m - 1) - from);
        if (const unsigned char* hit = find_bytes(hay, n, Bytes(run.data()), run.size()))
            found = from + (hit - hay);
    };
    if (m_reader.Read(from, readEnd, CMappedView::Reading::Forward, scan) != BlockRead::Done)
        return kScanFailed;
    return found;
}

int64_t CBlockScan::Backward(std::string_view run, int64_t to, int64_t limit, int64_t* scanned)
{
    run = Usable(run);
    const int64_t m = static_cast<int64_t>(run.size());
    // The block of the last allowed place: to at 1048576 searches the block at 0, not the one that
    // begins there.
    const int64_t start = BlockStart(to - 1);
    *scanned = start;
    if (to <= 0)
        return -1;
    const int64_t readEnd = std::min(start + kScanBlock + kScanOverlap, limit);
    int64_t found = -1;
    auto scan = [&](const HeldBlock& block) {
        found = -1;
        // With to 100 and a run of 5, end is at most 104, so the last place tried is 99.
        const int64_t end = std::min({to + m - 1, readEnd, block.start + block.size});
        if (end - start < m)
            return;
        const unsigned char* hay = Bytes(block.bytes) + (start - block.start);
        const size_t n = static_cast<size_t>(end - start);
        if (const unsigned char* hit = find_last_bytes(hay, n, Bytes(run.data()), run.size()))
            found = start + (hit - hay);
    };
    if (m_reader.Read(start, readEnd, CMappedView::Reading::Backward, scan) != BlockRead::Done)
        return kScanFailed;
    return found;
}
