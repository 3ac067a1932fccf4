// The index builder: one sequential pass over the file recording where every
// line starts.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "document/doc.h"
#include "text/codepage.h"
#include "platform/messages.h"
#include "platform/profile.h"

namespace {

constexpr size_t kReadChunk = 1 << 20;
constexpr int kProgressStep = 10000;

}  // namespace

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
    // The path is still the previous file's: until the index is whole, the
    // messages of the build (and whatever they let through) read and append nothing.
    m_bIndexing = true;
    const bool built = GrowIndex() && BuildIndex(ar.m_fd);
    m_bIndexing = false;
    if (!built) {
        ResetIndex();
        ar.m_bFailed = true;
        return;
    }
    StatusPrintf(1, "%d", CountLines());
}

bool CDoc::BuildIndex(int fd, int64_t from)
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
    // Most lines need no growth, no progress report and no new 4 GiB step:
    // they are stored straight through local copies of the index members,
    // which AddLine's general path then brings up to date.
    uint32_t* top = m_pLineTop;
    int lines = m_nLines, alloc = m_nAlloc;
    uint64_t highSteps = m_aHighStart.size();
    int nextReport = kProgressStep;
    int fastBelow = std::min(alloc, nextReport);
    auto addLine = [&](int64_t end) {
        if (lines + 1 < fastBelow && (static_cast<uint64_t>(end) >> 32) == highSteps) [[likely]] {
            top[++lines] = static_cast<uint32_t>(end);
            return true;
        }
        m_nLines = lines;
        bool added = AddLine(end);
        top = m_pLineTop;
        lines = m_nLines;
        alloc = m_nAlloc;
        highSteps = m_aHighStart.size();
        if (added && lines == nextReport) {
            StatusPrintf(1, "%d", lines - m_marks.Before(lines));
            nextReport += kProgressStep;
        }
        fastBelow = std::min(alloc, nextReport);
        return added;
    };
    // A cut inside a line: the row that starts at end continues it.
    auto addPiece = [&](int64_t end) {
        if (!addLine(end))
            return false;
        m_marks.Mark(lines);
        return true;
    };
    bool ok = true;
    // Lines after from continue the file's line ends as found at its start.
    bool first = from == 0;
    char eol = m_bCrLineEnds ? '\r' : '\n';
    int64_t base = from - kLineBuffer;  // file offset of buf[0]
    size_t have = kLineBuffer, start = kLineBuffer, scan = kLineBuffer;
    while (ok) {
        ssize_t got = ::read(fd, buf + kLineBuffer, kReadChunk);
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
            // A file with CR but no LF in its first chunk has CR line ends.
            if (!std::memchr(buf + kLineBuffer, '\n', got) && std::memchr(buf + kLineBuffer, '\r', got))
                eol = '\r';
            m_bCrLineEnds = eol == '\r';
            m_detected = DetectEncoding(buf + kLineBuffer, static_cast<int>(got), &m_bBom);
            ApplyEncoding();
            if (m_bBom && m_encoding == Encoding::Utf8) {
                start = kLineBuffer + kUtf8BomLength;  // the mark is not text
                top[0] = kUtf8BomLength;
            }
        }
        have = kLineBuffer + got;
        for (;;) {
            auto* end = static_cast<const char*>(std::memchr(buf + scan, eol, have - scan));
            if (!end) {
                // So far without a line end: whatever is surely too long for
                // one line becomes lines of its own, 8190 bytes at most each.
                while (ok && have - start >= kLineBuffer) {
                    start += PieceLength(m_encoding, buf + start, kMaxLineText);
                    ok = addPiece(base + start);
                }
                scan = have;
                break;
            }
            size_t at = end - buf;
            size_t textEnd = at - (eol == '\n' && at > start && buf[at - 1] == '\r');
            while (ok && textEnd - start > kMaxLineText) {
                start += PieceLength(m_encoding, buf + start, kMaxLineText);
                ok = addPiece(base + start);
            }
            start = scan = at + 1;
            if (!ok || !(ok = addLine(base + start)))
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
        ok = addPiece(base + start);
    }
    if (ok && have > start)
        ok = addLine(base + have + 2);
    m_nLines = lines;
    m_nIndexedEnd = base + have;
    std::free(buf);
    return ok;
}
