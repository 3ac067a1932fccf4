// Line reading: the text between two index entries, served from a read-ahead
// block so that runs of lines in either direction cost one read per block.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "document/doc.h"
#include "posix/page_size.h"
#include "posix/retry_io.h"
#include "text/codepage.h"

namespace {

// A run of lines (paint, search) reads big blocks; a jump reads just the
// pages of its line. Blocks start on a page so that the copy runs between
// aligned addresses.
constexpr int kReadAheadRun = 256 * 1024;

int64_t Page() { return static_cast<int64_t>(PageSize()); }
int64_t PageStart(int64_t offset) { return offset & ~(Page() - 1); }

}  // namespace

void CDoc::DropReadAhead()
{
    m_nReadAheadStart = 0;
    m_nReadAhead = 0;
    m_bReadAheadEof = false;
}

bool CDoc::LoadReadAhead(int64_t start, int size)
{
    DropReadAhead();
    if (!m_pReadAhead && !(m_pReadAhead = static_cast<char*>(std::aligned_alloc(PageSize(), WholePages(kReadAheadRun)))))
        return false;
    const int64_t held = m_pStreamReader->Read(m_pReadAhead, start, size);
    if (held < 0)
        return false;
    m_bReadAheadEof = held < size;
    m_nReadAheadStart = start;
    m_nReadAhead = static_cast<int>(held);
    return true;
}

const char* CDoc::Fetch(int64_t offset, int want, int* got)
{
    int64_t heldEnd = m_nReadAheadStart + m_nReadAhead;
    bool held = offset >= m_nReadAheadStart
                && (offset + want <= heldEnd || (m_bReadAheadEof && offset <= heldEnd));
    if (!held) {
        // Each block holds the whole line: its page start lies less than a
        // page before it, and a run's block is more than a page plus a line long.
        int64_t start = PageStart(offset);
        int size = static_cast<int>(PageStart(offset + std::max(want, 1) - 1) + Page() - start);
        if (m_nReadAhead > 0 && offset >= m_nReadAheadStart && offset < heldEnd + kReadAheadRun) {
            size = kReadAheadRun;  // going forward
        } else if (m_nReadAhead > 0 && offset < m_nReadAheadStart && offset + kReadAheadRun > m_nReadAheadStart) {
            size = kReadAheadRun;  // going backward: the block ends with this line
            start = std::max<int64_t>(0, PageStart(offset + want - kReadAheadRun + Page() - 1));
        }
        if (!LoadReadAhead(start, size)) {
            *got = -1;
            return nullptr;
        }
        heldEnd = m_nReadAheadStart + m_nReadAhead;
    }
    *got = static_cast<int>(std::clamp<int64_t>(heldEnd - offset, 0, want));
    return m_pReadAhead + (offset - m_nReadAheadStart);
}

int CDoc::ReadRawLine(char* out, Row row)
{
    int64_t start = LineOffset(row);
    int64_t span = LineOffset(row + 1) - start;  // negative only after the file changed
    int want = static_cast<int>(std::clamp<int64_t>(span, 0, kLineBuffer));
    int n = 0;
    const char* p = Fetch(start, want, &n);
    if (!p)
        return 0;
    CopyLineText(out, p, n, m_bCrLineEnds, m_encoding);
    return 1;
}

int CDoc::ReadBlock(char* out, int64_t offset, int size)
{
    if (!OpenStream())
        return 0;
    const int64_t read = m_pStreamReader->Read(out, offset, size);
    if (read < 0) {
        Error("fseek error (1)");
        return -1;
    }
    int held = static_cast<int>(read);
    // Where the read-ahead block holds bytes, the line reader shows those,
    // even when the file changed since: a search must find what is shown.
    const int64_t aheadEnd = m_nReadAheadStart + m_nReadAhead;
    const int64_t lo = std::max(offset, m_nReadAheadStart), hi = std::min(offset + size, aheadEnd);
    if (m_nReadAhead > 0 && lo < hi) {
        if (held < lo - offset)
            std::memset(out + held, 0, lo - offset - held);
        std::memcpy(out + (lo - offset), m_pReadAhead + (lo - m_nReadAheadStart), hi - lo);
        held = static_cast<int>(std::max<int64_t>(held, hi - offset));
        if (m_bReadAheadEof && hi == aheadEnd)
            held = static_cast<int>(hi - offset);
    }
    return held;
}

int CDoc::ReadLine(char* out, Row row)
{
    if (!OpenStream() || m_nLines == 0 || row < Row(0) || row >= EndRow()) {
        out[0] = 0;
        return 1;
    }
    if (!ReadRawLine(out, row)) {
        out[0] = 0;
        Error("fseek error (1)");
        return 0;
    }
    return 1;
}

int CDoc::ReadLines(std::vector<std::string>& lines, Row first, int count)
{
    if (GetPathName().empty() || m_nLines == 0)
        return 0;
    int n = first < Row(0) || first > EndRow() ? 0 : std::clamp(EndRow() - first, 0, std::max(count, 0));
    lines.assign(n, std::string());
    if (!OpenStream())
        return 0;
    char buf[kLineBuffer];
    for (int i = 0; i < n; ++i) {
        if (!ReadRawLine(buf, first + i)) {
            Error("fseek error (0)");
            return 0;
        }
        lines[i] = buf;
    }
    return n;
}

int64_t CShownText::Read(char* out, int64_t offset, int64_t n)
{
    return m_doc.ReadBlock(out, offset, static_cast<int>(n));
}

std::unique_ptr<CFileReader> CShownText::Clone() const { return m_doc.OpenReader(); }

int CShownText::MappableFd(int64_t from, int64_t to)
{
    if (!m_doc.OpenStream() || !m_doc.m_fp || m_doc.ReadAheadOverlaps(from, to))
        return -1;
    return m_doc.m_pStreamReader->MappableFd(from, to);
}
