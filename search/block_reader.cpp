/*
 * Keeps one block of a file in memory for scans, starting on a page boundary. Hold reuses the held
 * block where it can; otherwise it maps the range, or reads it into m_pCopy when mapping is not
 * possible. m_bMapped records which, and Read guards only mapped scans.
 */
#include "search/block_reader.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "document/file_reader.h"
#include "posix/page_size.h"

CBlockReader::CBlockReader(CFileReader& file, OnFault onFault, int64_t capacity)
    : m_file(file), m_onFault(onFault), m_nCapacity(capacity)
{
    // Room for the capacity from a page start that may lie a page before.
    m_pCopy = static_cast<char*>(std::aligned_alloc(PageSize(), WholePages(capacity + PageSize())));
    if (!m_pCopy)
        throw std::bad_alloc();
}

CBlockReader::~CBlockReader() { std::free(m_pCopy); }

void CBlockReader::Drop()
{
    m_bHeld = false;
    m_held = {};
    m_view.Recheck();
}

bool CBlockReader::Hold(int64_t start, int64_t end, CMappedView::Reading reading, bool copy)
{
    const int64_t heldEnd = m_held.start + m_held.size;
    // A block that reaches the file's end also serves requests running past it; a mapped one
    // cannot serve a request for a copy.
    if (m_bHeld && start >= m_held.start && (end <= heldEnd || m_held.atEnd) && !(copy && m_bMapped))
        return true;
    Drop();
    const int64_t first = start & ~static_cast<int64_t>(PageSize() - 1);
    // With 4096-byte pages, start 5000 gives first 4096, so want is at most the capacity plus 904.
    const int64_t want = std::min(end, start + m_nCapacity) - first;
    const char* bytes = nullptr;
    int64_t held = 0;
    const int fd = copy ? -1 : m_file.MappableFd(first, first + want);
    m_bMapped = fd >= 0 && m_view.View(fd, first, first + want, &bytes, &held, reading);
    if (!m_bMapped) {
        held = m_file.Read(m_pCopy, first, want);
        if (held < 0)
            return false;
        bytes = m_pCopy;
    }
    m_held = {bytes, first, held, held < want};
    m_bHeld = true;
    return true;
}
