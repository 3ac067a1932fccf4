// Appending: text arrives in pieces of any size; complete lines go to the end
// of the file and into the index, the rest waits for its line end.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "document/doc.h"
#include "document/write_guard.h"

// The loader's rule: a line ends at LF (a CR before it belongs to the line
// end); in a file of CR line ends only the CR LF of an appended line ends one.
const char* CDoc::NextLineEnd(const char* text) const
{
    if (!m_bCrLineEnds)
        return std::strchr(text, '\n');
    for (const char* p = std::strchr(text, '\r'); p; p = std::strchr(p + 1, '\r'))
        if (p[1] == '\n')
            return p + 1;
    return nullptr;
}

int CDoc::CountLineEnds(const char* text) const
{
    int n = 0;
    for (const char* p = NextLineEnd(text); p; p = NextLineEnd(p + 1))
        ++n;
    return n;
}

int64_t CDoc::SeekEnd()
{
    if (fseeko(m_fp, 0, SEEK_END) != 0)
        return -1;
    return ftello(m_fp);
}

bool CDoc::EndsInLineEnd(int64_t size)
{
    char last = '\n';
    if (size > 0 && ::pread(fileno(m_fp), &last, 1, size - 1) != 1)
        return true;  // unknown: better no CR LF than a stray one
    return last == '\n' || (m_bCrLineEnds && last == '\r');
}

bool CDoc::WriteAtEnd(const char* p, size_t n, int64_t end)
{
    if (fseeko(m_fp, 0, SEEK_END) != 0) {
        Error("fseek error (2)");
        return false;
    }
    if (std::fwrite(p, 1, n, m_fp) != n) {
        // Only whole lines may stay: what part of this write got in goes again.
        std::clearerr(m_fp);
        if (::ftruncate(fileno(m_fp), end) != 0)
            std::clearerr(m_fp);
        Error("fwrite error");
        return false;
    }
    return true;
}

bool CDoc::DropLinesPast(int64_t size)
{
    int lines = m_nLines;
    while (lines > 0 && LineOffset(Row(lines - 1)) >= size)
        --lines;
    if (lines == m_nLines)
        return false;
    m_index.Truncate(lines, size);
    if (lines == 0)
        m_bBom = false;  // the mark went with the text
    DropReadAhead();
    return true;
}

int CDoc::IndexAppended(const char* text, int64_t end)
{
    m_index.SetEnd(end);
    int bytes = 0;
    for (const char* p = NextLineEnd(text); p; p = NextLineEnd(p + 1)) {
        const int lineEnd = static_cast<int>(p + 1 - text);
        if (!AddLine(end + lineEnd))
            break;
        bytes = lineEnd;
    }
    return bytes;
}

bool CDoc::CreateFile(const char* path, bool report) const
{
    const GuardedFile file = OpenForWriting(path, O_WRONLY | O_CREAT);
    if (file.fd >= 0) {
        ::close(file.fd);
        return true;
    }
    if (!report)
        return false;
    if (file.risk == WriteRisk::None || file.risk == WriteRisk::NotRegular)
        Error("can't open %s", path);
    else
        Error("%s に書き込みません。\n%s", file.where.c_str(), WriteRiskReason(file.risk));
    return false;
}

bool CDoc::FollowPath()
{
    const std::string path = GetPathName();
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && IsOpenedFile(st))
        return true;
    CloseStream();
    // Created as a program writing to the name would; a failure is the
    // append's, which tells no one.
    if (!exists && !CreateFile(path.c_str(), false))
        return false;
    // Indexing afresh drops the pending text, which belongs to the new file.
    const std::string pending(m_szAppend, m_nAppend);
    // The lines go after the whole file's.
    if (!OnOpenDocument(path.c_str()) || !WaitForIndex())
        return false;
    std::memcpy(m_szAppend, pending.data(), pending.size());
    m_nAppend = static_cast<int>(pending.size());
    m_szAppend[m_nAppend] = 0;
    return true;
}

int CDoc::Append(const char* text)
{
    if (!text)
        text = "";
    // Lines go after the whole file's.
    if (m_bIndexing || !WaitForIndex())
        return 0;
    size_t len = std::strlen(text);
    if (len > static_cast<size_t>(kAppendBuffer - 1 - m_nAppend)) {
        Error("Append() の引数が長すぎます");
        return 0;
    }
    // Without a file (none opened, or the last open failed) nothing is
    // written, and neither where the file cannot be written: the client
    // learns it from the result alone and may call again.
    if (GetPathName().empty() || IsReadOnly() || m_compression != Compression::None)
        return 0;
    // The log was deleted, renamed away or replaced: the lines go where a
    // program writing to that name would put them, into the file the path
    // names now, which the view then shows.
    if (!FollowPath())
        return 0;
    // A failed call takes none of its text, so a client may simply call again.
    const int kept = m_nAppend;
    auto refuse = [this, kept] {
        m_nAppend = kept;
        m_szAppend[kept] = 0;
        return 0;
    };
    std::memcpy(m_szAppend + m_nAppend, text, len + 1);
    m_nAppend += static_cast<int>(len);
    int n = CountLineEnds(m_szAppend);
    if (m_nLines + n >= m_nAlloc && !GrowIndex())
        return refuse();
    // A stream that only reads may have been opened while the file could not
    // be written, or only read through the follow's descriptor: try afresh.
    if (m_fp && !m_bWritable)
        CloseStream();
    if (!OpenStream() || !m_bWritable)
        return refuse();
    int64_t size = SeekEnd();
    if (size < 0) {
        Error("fseek error (2)");
        return refuse();
    }
    // Another program cut the file shorter (a log rotated by truncation):
    // the lines that began past its end are gone, and the view starts over.
    if (DropLinesPast(size)) {
        DropBookmarksPastEnd();
        m_host.Updated(*this, DocUpdate::Reset, 0);
    }
    // A last line without a line end gets one first, so that it stays the
    // line the index shows and the new lines start on lines of their own.
    if (n > 0 && !EndsInLineEnd(size)) {
        if (!WriteAtEnd("\r\n", 2, size))
            return refuse();
        size += 2;
    }

    const int oldLines = m_nLines;
    const int64_t oldEnd = LineOffset(EndRow());
    const int bytes = IndexAppended(m_szAppend, size);
    // Lines that did not get into the file leave the index again.
    if (bytes > 0 && !WriteAtEnd(m_szAppend, bytes, LineOffset(Row(oldLines)))) {
        m_index.Truncate(oldLines, oldEnd);
        return refuse();
    }
    DropReadAhead();
    m_nIndexedEnd = LineOffset(EndRow());
    m_nAppend -= bytes;
    std::memmove(m_szAppend, m_szAppend + bytes, m_nAppend);
    FindStampFormat();
    m_host.Appended(*this, {n, m_bAutoScroll ? AutoScroll::On : AutoScroll::Off});
    return 1;
}
