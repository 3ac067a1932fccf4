// The index builders: one sequential pass over the file recording where every
// line starts, or the same entries from line ends found by several threads.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "document/doc.h"
#include "document/eol_scan.h"
#include "document/line_ends.h"
#include "text/codepage.h"
#include "platform/messages.h"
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
            StatusPrintf(1, "%d", m_lines - m_doc.m_marks.Before(m_lines));
            m_nextReport += kProgressStep;
        }
        m_fastBelow = std::min(m_doc.m_nAlloc, m_nextReport);
        return added;
    }

    // Rows after line ends, in order, from the low 32 bits of their starts,
    // which all lie less than 4 GiB past base.
    bool Starts(int64_t base, const uint32_t* low, size_t n)
    {
        auto offset = [base](uint32_t entry) { return base + static_cast<uint32_t>(entry - static_cast<uint32_t>(base)); };
        while (n > 0) {
            const size_t fast = std::min(n, static_cast<size_t>(std::max(m_fastBelow - 1 - m_lines, 0)));
            // The offsets rise: the last one's 4 GiB step is every one's.
            if (fast > 0 && (static_cast<uint64_t>(offset(low[fast - 1])) >> 32) == m_highSteps) {
                std::memcpy(m_top + m_lines + 1, low, fast * sizeof *low);
                m_lines += static_cast<int>(fast);
                low += fast;
                n -= fast;
                continue;
            }
            if (!Line(offset(*low++)))
                return false;
            --n;
        }
        return true;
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
    // The index builder's descriptor stays with the follow, which reads what
    // is added later from the very file indexed now.
    if (ar.m_nSize == 0) {
        ResetIndex();
        ApplyEncoding();
        m_follow.Adopt(::fcntl(ar.m_fd, F_DUPFD_CLOEXEC, 0));
        return;
    }
    PumpMessages(128);
    ResetIndex();
    ApplyEncoding();
    m_follow.Adopt(::fcntl(ar.m_fd, F_DUPFD_CLOEXEC, 0));
    CWaitCursor wait;
    int threads = m_nIndexThreads;
    if (threads == 0)
        threads = std::clamp(UsableCores(), 1, kMaxIndexThreads);
    const bool inPieces = threads > 1 && ar.m_nSize > m_nIndexPieceBytes;
    // The path is still the previous file's: until the index is whole, the
    // messages of the build (and whatever they let through) read and append nothing.
    m_bIndexing = true;
    const bool built = GrowIndex() && (inPieces ? BuildIndexInPieces(ar.m_fd, ar.m_nSize, threads)
                                                : BuildIndex(ar.m_fd));
    m_bIndexing = false;
    if (!built) {
        ResetIndex();
        ar.m_bFailed = true;
        return;
    }
    StatusPrintf(1, "%d", CountLines());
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
    char* buf = static_cast<char*>(std::aligned_alloc(4096, kLineBuffer + kReadChunk));
    if (!buf) {
        ErrorBox("メモリが足りません");
        return false;
    }
    ::posix_fadvise(fd, from, 0, POSIX_FADV_SEQUENTIAL);
    if (from > 0 && ::lseek(fd, from, SEEK_SET) != from) {
        std::free(buf);
        ErrorBox("read error");
        return false;
    }
    IndexRows rows(*this);
    bool ok = true;
    // Lines after from continue the file's line ends as found at its start.
    bool first = from == 0;
    char eol = m_bCrLineEnds ? '\r' : '\n';
    int64_t base = from - kLineBuffer;  // file offset of buf[0]
    size_t have = kLineBuffer, start = kLineBuffer, scan = kLineBuffer;
    while (ok) {
        const int64_t left = to - (base + static_cast<int64_t>(have));
        ssize_t got = ::read(fd, buf + kLineBuffer, static_cast<size_t>(std::min<int64_t>(kReadChunk, left)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ErrorBox("read error");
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
    std::free(buf);
    return ok;
}

bool CDoc::BuildIndexInPieces(int fd, int64_t size, int threads)
{
    // The first chunk decides the line ends and the encoding before any piece
    // is read; afterwards the buffer holds the bytes of lines too long for one
    // row, which must be read to be cut (a cut never splits a character).
    std::unique_ptr<char, decltype(&std::free)> buf(static_cast<char*>(std::aligned_alloc(4096, kReadChunk)),
                                                    &std::free);
    if (!buf) {
        ErrorBox("メモリが足りません");
        return false;
    }
    ssize_t got;
    while ((got = ::pread(fd, buf.get(), kReadChunk, 0)) < 0 && errno == EINTR) {
    }
    if (got <= 0) {
        if (got < 0)
            ErrorBox("read error");
        return true;
    }
    char eol = '\n';
    int64_t start = ExamineStart(buf.get(), got, &eol);  // where the current line begins
    int64_t held = 0, heldEnd = got;                     // the bytes buf holds
    // The n bytes at offset, or nullptr where the file no longer has them.
    auto bytesAt = [&](int64_t offset, int64_t n) -> const char* {
        if (offset < held || offset + n > heldEnd) {
            ssize_t read;
            while ((read = ::pread(fd, buf.get(), kReadChunk, offset)) < 0 && errno == EINTR) {
            }
            held = offset;
            heldEnd = offset + std::max<ssize_t>(read, 0);
            if (offset + n > heldEnd)
                return nullptr;
        }
        return buf.get() + (offset - held);
    };
    {
        IndexRows rows(*this);
        bool ok = true, lost = false;  // lost: a long line's bytes were gone when read again
        // Cuts the line at start while more than one row's text is left of it.
        auto cut = [&](int64_t textEnd) {
            while (ok && textEnd - start > kMaxLineText) {
                const char* p = bytesAt(start, kMaxLineText);
                if (!p) {
                    lost = true;
                    return false;
                }
                start += PieceLength(m_encoding, p, kMaxLineText);
                ok = rows.Piece(start);
            }
            return ok;
        };
        // The line from start to the line-end byte at, cut into rows, and the
        // row after it.
        auto longLine = [&](int64_t at) {
            // Read from the line's start, its last byte with the rest.
            const char* before = bytesAt(start, std::min<int64_t>(at - start, kReadChunk)) ? bytesAt(at - 1, 1) : nullptr;
            if (!before) {
                lost = true;
                return false;
            }
            if (!cut(at - (eol == '\n' && *before == '\r')))
                return false;
            start = at + 1;
            return ok = rows.Line(start);
        };
        int64_t end = 0;  // the bytes read
        int error = 0;
        const bool found = FindLineEnds(fd, size, eol, m_nIndexPieceBytes, threads, [&](const LineEndPiece& piece) {
            const uint32_t* starts = piece.starts.data();
            auto lineEnd = [&](size_t k) {
                return piece.begin + static_cast<uint32_t>(starts[k] - static_cast<uint32_t>(piece.begin)) - 1;
            };
            // Rows after the line ends k, from <= k < to, none of them long.
            auto shortLines = [&](size_t from, size_t to) {
                if (from == to)
                    return true;
                start = lineEnd(to - 1) + 1;
                return ok = rows.Starts(piece.begin, starts + from, to - from);
            };
            size_t done = 0;
            // The piece's first line began before it, where the rows so far end.
            if (!piece.starts.empty() && lineEnd(0) - start > kMaxLineText) {
                if (!longLine(lineEnd(0)))
                    return false;
                done = 1;
            }
            for (const size_t k : piece.longLines) {
                if (!shortLines(done, k) || !longLine(lineEnd(k)))
                    return false;
                done = k + 1;
            }
            if (!shortLines(done, piece.starts.size()))
                return false;
            end = piece.end;
            error = piece.error;
            return true;
        });
        if (found) {
            if (!ok)
                return false;
            if (error)
                ErrorBox("read error");
            // The last line has no line end; its end entry lies two bytes past
            // the file's end, where a CR LF would put it.
            if (!lost && cut(end)) {
                if (end > start && !rows.Line(end + 2))
                    return false;
                m_nIndexedEnd = end;
                return true;
            }
            if (!ok)
                return false;
            // The file was cut while it was read: it ends, as far as the index
            // knows, where the rows so far end.
            m_nIndexedEnd = start;
            return true;
        }
    }
    // No room for the pieces, and so none taken: one pass needs less.
    m_bCrLineEnds = false;
    buf.reset();
    return BuildIndex(fd);
}
