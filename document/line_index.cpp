// The index builders: one sequential pass over the file recording where every
// line starts, or the same entries from line ends found by several threads,
// built off this thread (document/index_builder.h) and taken in batches.
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "document/doc.h"
#include "document/eol_scan.h"
#include "document/page_mapping.h"
#include "posix/page_size.h"
#include "posix/retry_io.h"
#include "text/codepage.h"
#include "text/detect_encoding.h"
#include "platform/errno_text.h"
#include "platform/profile.h"

namespace {

constexpr size_t kReadChunk = 1 << 20;
constexpr int kProgressStep = 10000;
// More threads than this only wait for the memory.
constexpr int kMaxIndexThreads = 8;

// The cores this process may run on: under a CPU mask (taskset, a
// container's cpuset) fewer than the machine has.
int UsableCores()
{
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set);
    return static_cast<int>(std::thread::hardware_concurrency());
}

}  // namespace

int64_t SizeOfText(int fd, int64_t reported)
{
    char byte;
    if (reported > 0 || ::pread(fd, &byte, 1, 0) != 1)
        return reported;
    // A file written to since its size was taken says so now.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        return st.st_size;
    return -1;
}

// Rows go into the index in order. Most need no growth, no progress report
// and no new 4 GiB step: they are stored straight through local copies of
// the index members, which AddLine's general path then brings up to date.
class IndexRows {
public:
    explicit IndexRows(CDoc& doc)
        : m_doc(doc), m_top(doc.m_pLineTop), m_lines(doc.m_nLines),
          m_highSteps(doc.m_aHighStart.size()), m_fastBelow(std::min(doc.m_nAlloc, m_nextReport))
    {
    }
    ~IndexRows() { m_doc.m_nLines = m_lines; }

    // A row that starts at end, after a line end; false after the message
    // when the index has no room left.
    bool Line(int64_t end)
    {
        if (m_lines + 1 < m_fastBelow && (static_cast<uint64_t>(end) >> 32) == m_highSteps) [[likely]] {
            m_top[++m_lines] = static_cast<uint32_t>(end);
            return true;
        }
        m_doc.m_nLines = m_lines;
        bool added = m_doc.AddLine(end);
        m_top = m_doc.m_pLineTop;
        m_lines = m_doc.m_nLines;
        m_highSteps = m_doc.m_aHighStart.size();
        if (added && m_lines == m_nextReport) {
            m_doc.m_host.Progress(std::to_string(m_lines - m_doc.m_marks.Before(m_lines)));
            m_nextReport += kProgressStep;
        }
        m_fastBelow = std::min(m_doc.m_nAlloc, m_nextReport);
        return added;
    }

    // A cut inside a line: the row that starts at end continues it.
    bool Piece(int64_t end)
    {
        if (!Line(end))
            return false;
        m_doc.m_marks.Mark(m_lines);
        return true;
    }

private:
    CDoc& m_doc;
    uint32_t* m_top;
    int m_lines;
    uint64_t m_highSteps;
    int m_nextReport = kProgressStep;
    int m_fastBelow;
};

void CDoc::SetIndexThreads(int threads, int64_t pieceBytes)
{
    m_nIndexThreads = threads;
    m_nIndexPieceBytes = pieceBytes;
}

void CDoc::Serialize(CArchive& ar)
{
    // The framework opened the file read-only; Linux has no share mode that
    // would keep other writers out while we read.
    // Each file opens with the last choice made, whichever document it was made for.
    const int choice = GetProfileInt(Settings::Encoding);
    m_encodingChoice = choice == 1 || choice == 2 ? static_cast<EncodingChoice>(choice) : EncodingChoice::Auto;
    m_detected = Encoding::Cp932;
    const int64_t size = SizeOfText(ar.m_fd, ar.m_nSize);
    if (size != 0)
        m_host.Pump(128);
    // The path is still the previous file's: until the index is whole, or the
    // build is started, nothing (the reset's repaint, the messages of the
    // build and whatever they let through) reads or appends, or the stream
    // would be opened on the previous file again.
    m_bIndexing = true;
    ResetIndex();
    ApplyEncoding();
    // The index builder's descriptor stays with the follow, which reads what
    // is added later from the very file indexed now. A file without a size
    // is read to its end once: its size never tells of a change.
    if (size < 0)
        m_follow.Stop();
    else
        m_follow.Adopt(::fcntl(ar.m_fd, F_DUPFD_CLOEXEC, 0));
    if (size == 0) {
        m_bIndexing = false;
        return;
    }
    int threads = m_nIndexThreads;
    if (threads == 0)
        threads = std::clamp(UsableCores(), 1, kMaxIndexThreads);
    // A file of more than one piece is indexed off this thread, even on one
    // core, so that its first page shows at once and the window stays live.
    if (size > m_nIndexPieceBytes) {
        const bool started = GrowIndex() && StartIndexInPieces(ar.m_fd, size, threads);
        m_bIndexing = false;
        if (!started) {
            ResetIndex();
            ar.m_bFailed = true;
        }
        // No message is pumped before the path is the new file's: the rows
        // come in once it is.
        return;
    }
    CHostWait wait(m_host);
    const bool built = GrowIndex() && BuildIndex(ar.m_fd);
    m_bIndexing = false;
    if (!built) {
        ResetIndex();
        ar.m_bFailed = true;
        return;
    }
    ShowCount();
}

void CDoc::SetIndexBatchRows(int first, int later)
{
    m_nFirstBatchRows = first;
    m_nBatchRows = later;
}

size_t CDoc::ExamineStart(const char* p, size_t n, char* eol)
{
    // A file with CR but no LF in its first chunk has CR line ends.
    if (!std::memchr(p, '\n', n) && std::memchr(p, '\r', n))
        *eol = '\r';
    m_bCrLineEnds = *eol == '\r';
    m_detected = DetectEncoding(p, static_cast<int>(n), &m_bBom);
    ApplyEncoding();
    if (!m_bBom || m_encoding != Encoding::Utf8)
        return 0;
    m_pLineTop[0] = kUtf8BomLength;  // the mark is not text
    return kUtf8BomLength;
}

bool CDoc::BuildIndex(int fd, int64_t from, int64_t to)
{
    // Reads land on an aligned chunk (copies into unaligned memory are several
    // times slower); the unfinished line moves into the room just before it.
    const PageMapping room(kLineBuffer + kReadChunk);
    char* const buf = room.Data();
    if (!buf) {
        Error("メモリが足りません");
        return false;
    }
    ::posix_fadvise(fd, from, 0, POSIX_FADV_SEQUENTIAL);
    if (from > 0 && ::lseek(fd, from, SEEK_SET) != from) {
        Error("ファイルを読めません。\n%s", ErrnoText(errno).c_str());
        return false;
    }
    IndexRows rows(*this);
    bool ok = true;
    // Lines after from continue the file's line ends as found at its start;
    // from the start, the first chunk decides them afresh.
    bool first = from == 0;
    char eol = !first && m_bCrLineEnds ? '\r' : '\n';
    int64_t base = from - kLineBuffer;  // file offset of buf[0]
    size_t have = kLineBuffer, start = kLineBuffer, scan = kLineBuffer;
    while (ok) {
        const int64_t left = to - (base + static_cast<int64_t>(have));
        ssize_t got = ReadRetried(fd, buf + kLineBuffer, static_cast<size_t>(std::min<int64_t>(kReadChunk, left)));
        if (got < 0) {
            Error("ファイルを読めません。\n%s", ErrnoText(errno).c_str());
            break;
        }
        if (got == 0)
            break;
        if (first) {
            first = false;
            start += ExamineStart(buf + kLineBuffer, got, &eol);
        }
        have = kLineBuffer + got;
        EolScan eols(buf + scan, have - scan, eol);
        for (;;) {
            const char* end = eols.Next();
            if (!end) {
                // So far without a line end: whatever is surely too long for
                // one line becomes lines of its own, 8190 bytes at most each.
                while (ok && have - start >= kLineBuffer) {
                    start += PieceLength(m_encoding, buf + start, kMaxLineText);
                    ok = rows.Piece(base + start);
                }
                scan = have;
                break;
            }
            size_t at = end - buf;
            // Only a line longer than a row can need cutting; its CR before
            // the LF is no text.
            if (at - start > kMaxLineText) [[unlikely]] {
                size_t textEnd = at - (eol == '\n' && buf[at - 1] == '\r');
                while (ok && textEnd - start > kMaxLineText) {
                    start += PieceLength(m_encoding, buf + start, kMaxLineText);
                    ok = rows.Piece(base + start);
                }
            }
            start = scan = at + 1;
            if (!ok || !(ok = rows.Line(base + start)))
                break;
        }
        if (!ok)
            break;
        size_t tail = have - start;  // less than kLineBuffer
        std::memmove(buf + kLineBuffer - tail, buf + start, tail);
        base += have - kLineBuffer;
        scan = kLineBuffer - (have - scan);
        start = kLineBuffer - tail;
        have = kLineBuffer;
    }
    // The last line has no line end; its end entry lies two bytes past the
    // file's end, where a CR LF would put it.
    while (ok && have - start > kMaxLineText) {
        start += PieceLength(m_encoding, buf + start, kMaxLineText);
        ok = rows.Piece(base + start);
    }
    if (ok && have > start)
        ok = rows.Line(base + have + 2);
    m_nIndexedEnd = base + have;
    return ok;
}

bool CDoc::StartIndexInPieces(int fd, int64_t size, int threads)
{
    // The first chunk decides the line ends and the encoding before any piece
    // is read; its room is given back before the build needs more.
    char eol = '\n';
    int64_t start = 0;
    {
        const PageMapping buf(kReadChunk);
        if (!buf.Data()) {
            Error("メモリが足りません");
            return false;
        }
        const ssize_t got = PreadRetried(fd, buf.Data(), kReadChunk, 0);
        if (got <= 0) {
            if (got < 0)
                Error("ファイルを読めません。\n%s", ErrnoText(errno).c_str());
            return true;
        }
        start = ExamineStart(buf.Data(), got, &eol);
    }
    m_nBuildSize = size;
    m_nIndexedEnd = start;
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own >= 0 && m_builder.Start({own, size, eol, m_encoding, start, m_nIndexPieceBytes, threads,
                                     m_nFirstBatchRows, m_nBatchRows}))
        return true;
    // No thread (or descriptor) to spare: the one pass, here.
    if (own >= 0)
        ::close(own);
    const bool built = BuildIndex(fd);
    if (built)
        ShowCount();
    return built;
}

void CDoc::BackEntries(int first, int n)
{
    // One call for the pages of a whole batch costs less than a page fault
    // for each; only the pages about to be written are backed. Where the
    // system cannot do it (before Linux 5.14), the copy faults them in.
    const uintptr_t page = PageSize();
    const uintptr_t lo = reinterpret_cast<uintptr_t>(m_pLineTop + first) & ~(page - 1);
    const uintptr_t hi = (reinterpret_cast<uintptr_t>(m_pLineTop + first + n) + page - 1) & ~(page - 1);
#ifdef MADV_POPULATE_WRITE
    ::madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_POPULATE_WRITE);
#endif
}

bool CDoc::AppendBatch(const IndexBatch& batch)
{
    const int n = static_cast<int>(batch.rows.size());
    while (m_nLines + n >= m_nAlloc)
        if (!GrowIndex())
            return false;
    const int first = m_nLines + 1;
    BackEntries(first, n);
    std::memcpy(m_pLineTop + first, batch.rows.data(), batch.rows.size() * sizeof(uint32_t));
    for (const int k : batch.highStarts)
        m_aHighStart.push_back(first + k);
    for (const int k : batch.continuations)
        m_marks.Mark(first + k);
    m_nLines += n;
    return true;
}

void CDoc::TakeIndexBatch(IndexBatch& batch)
{
    const int before = m_nLines;
    bool ok = batch.end != IndexBatch::End::NoMemory && AppendBatch(batch);
    if (batch.end == IndexBatch::End::NoMemory)
        Error("メモリが足りません");
    if (ok && batch.end == IndexBatch::End::NoRoom) {
        // No room for the pieces, and so none taken: one pass needs less.
        CHostWait wait(m_host);
        m_bIndexing = true;
        ok = ::lseek(m_follow.Fd(), 0, SEEK_SET) == 0 && BuildIndex(m_follow.Fd());
        m_bIndexing = false;
    }
    if (!ok) {
        // As a failed open: no index, and no file.
        m_follow.Stop();
        ResetIndex();
        SetPathName("");
        return;
    }
    if (batch.end == IndexBatch::End::Done)
        m_nIndexedEnd = batch.indexedEnd;
    else if (batch.end == IndexBatch::End::More)
        m_nIndexedEnd = LineOffset(m_nLines);
    if (batch.readError)
        Error("ファイルを読めません。");
    FindStampFormat();
    const bool done = batch.end != IndexBatch::End::More;
    if (done)
        ShowCount();
    else
        m_host.Progress(std::to_string(CountLines()) + " "
                        + std::to_string(static_cast<int>(m_nIndexedEnd * 100 / std::max<int64_t>(m_nBuildSize, 1))) + "%");
    if (m_nLines > before)
        m_host.Appended(*this, {m_nLines - before, AutoScroll::Off});
    if (done)
        IndexComplete();
}

void CDoc::IndexComplete()
{
    // Following begins where the build ended.
    m_follow.Watch(GetPathName());
    OnFileChanged();
}

bool CDoc::WaitForIndex(bool input)
{
    if (IsIndexing()) {
        CHostWait wait(m_host);
        m_host.WaitUntil([this] { return !IsIndexing(); }, input);
    }
    return !IsIndexing();
}
