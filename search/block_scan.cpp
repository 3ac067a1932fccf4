#include "search/block_scan.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "document/doc.h"
#include "posix/page_size.h"
#include "regex/find_bytes.h"

namespace {

// A block, its overlap and the room to start it on a page.
int BlockBytes() { return static_cast<int>(kScanBlock + kScanOverlap + PageSize()); }

int64_t BlockStart(int64_t offset) { return offset - offset % kScanBlock; }

const unsigned char* Bytes(const char* p) { return reinterpret_cast<const unsigned char*>(p); }

}  // namespace

CBlockScan::CBlockScan(CDoc& doc) : m_doc(doc)
{
    // Reads land on an aligned block: copies into unaligned memory are slower.
    m_pBlock = static_cast<char*>(std::aligned_alloc(PageSize(), WholePages(BlockBytes())));
    if (!m_pBlock)
        throw std::bad_alloc();
}

CBlockScan::~CBlockScan()
{
    std::free(m_pBlock);
}

std::string_view CBlockScan::Usable(std::string_view run)
{
    return run.substr(0, kScanOverlap + 1);
}

bool CBlockScan::Hold(int64_t start, int64_t end, bool copy, CMappedView::Reading reading)
{
    const int64_t heldEnd = m_nStart + m_nHeld;
    if (m_nStart >= 0 && start >= m_nStart && (end <= heldEnd || m_bEnd) && !(copy && m_bMapped))
        return true;
    Drop();
    const int64_t first = start & ~static_cast<int64_t>(PageSize() - 1);
    const int want = static_cast<int>(std::min<int64_t>(end - first, BlockBytes()));
    if (!copy && Map(first, want, reading))
        return true;
    const int got = m_doc.ReadBlock(m_pBlock, first, want);
    if (got < 0)
        return false;
    m_pHeld = m_pBlock;
    m_bMapped = false;
    m_nStart = first;
    m_nHeld = got;
    m_bEnd = got < want;
    return true;
}

bool CBlockScan::Map(int64_t first, int want, CMappedView::Reading reading)
{
    if (!m_doc.OpenStream() || m_doc.ReadAheadOverlaps(first, first + want))
        return false;
    const char* bytes = nullptr;
    int64_t held = 0;
    if (!m_view.View(fileno(m_doc.m_fp), first, first + want, &bytes, &held, reading))
        return false;
    m_pHeld = bytes;
    m_bMapped = true;
    m_nStart = first;
    m_nHeld = static_cast<int>(held);
    m_bEnd = held < want;
    return true;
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
    // A fault in the mapping (the file was cut meanwhile) reads the block again by copy.
    for (bool copy = false;; copy = true) {
        if (!Hold(from, readEnd, copy, CMappedView::Reading::Forward))
            return kScanFailed;
        const int64_t end = std::min(readEnd, m_nStart + m_nHeld);
        if (m_bEnd && end < blockEnd)
            *scanned = to;  // nothing of the file lies past end
        if (end - from < m)
            return -1;
        const unsigned char* hay = Bytes(m_pHeld) + (from - m_nStart);
        // The places of this block only: the run may end in the overlap.
        const size_t n = static_cast<size_t>(std::min(end, blockEnd + m - 1) - from);
        const unsigned char* hit = nullptr;
        if (Search([&] { hit = find_bytes(hay, n, Bytes(run.data()), run.size()); }))
            return hit ? from + (hit - hay) : -1;
    }
}

int64_t CBlockScan::Backward(std::string_view run, int64_t to, int64_t limit, int64_t* scanned)
{
    run = Usable(run);
    const int64_t m = static_cast<int64_t>(run.size());
    const int64_t start = BlockStart(to - 1);
    *scanned = start;
    if (to <= 0)
        return -1;
    const int64_t readEnd = std::min(start + kScanBlock + kScanOverlap, limit);
    for (bool copy = false;; copy = true) {
        if (!Hold(start, readEnd, copy, CMappedView::Reading::Backward))
            return kScanFailed;
        const int64_t end = std::min({to + m - 1, readEnd, m_nStart + m_nHeld});
        if (end - start < m)
            return -1;
        const unsigned char* hay = Bytes(m_pHeld) + (start - m_nStart);
        const size_t n = static_cast<size_t>(end - start);
        const unsigned char* hit = nullptr;
        if (Search([&] { hit = find_last_bytes(hay, n, Bytes(run.data()), run.size()); }))
            return hit ? start + (hit - hay) : -1;
    }
}
