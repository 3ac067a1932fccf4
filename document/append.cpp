// Appending: text arrives in pieces of any size; complete lines go to the end
// of the file and into the index, the rest waits for its line end.
#include <unistd.h>

#include <cstring>

#include "document/doc.h"
#include "res/resource.h"
#include "platform/messages.h"
#include "platform/view.h"

int CDoc::CountLineEnds(const char* text)
{
    int n = 0;
    for (const char* p = std::strchr(text, '\r'); p; p = std::strchr(p + 1, '\r'))
        n += p[1] == '\n';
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
        ErrorBox("fseek error (2)");
        return false;
    }
    if (std::fwrite(p, 1, n, m_fp) != n) {
        // Only whole lines may stay: what part of this write got in goes again.
        std::clearerr(m_fp);
        if (::ftruncate(fileno(m_fp), end) != 0)
            std::clearerr(m_fp);
        ErrorBox("fwrite error");
        return false;
    }
    return true;
}

bool CDoc::DropLinesPast(int64_t size)
{
    int lines = m_nLines;
    while (lines > 0 && LineOffset(lines - 1) >= size)
        --lines;
    if (lines == m_nLines)
        return false;
    m_nLines = lines;
    SetEntry(lines, size);
    DropReadAhead();
    return true;
}

int CDoc::IndexAppended(const char* text, int64_t end)
{
    SetEntry(m_nLines, end);
    int bytes = 0;
    for (int i = 0; text[i];) {
        if (text[i] == '\r' && text[i + 1] == '\n') {
            if (!AddLine(end + i + 2))
                break;
            i += 2;
            bytes = i;
        } else {
            ++i;
        }
    }
    return bytes;
}

int CDoc::Append(const char* text)
{
    if (!text)
        text = "";
    size_t len = std::strlen(text);
    if (len > static_cast<size_t>(kAppendBuffer - 1 - m_nAppend)) {
        ErrorBox("Append() の引数が長すぎます");
        return 0;
    }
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
    if (GetPathName().empty())
        return refuse();
    if (m_nLines + n >= m_nAlloc && !GrowIndex())
        return refuse();
    if (!OpenStream() || !m_bWritable) {
        ErrorBox("can't open %s", GetPathName().c_str());
        return refuse();
    }
    int64_t size = SeekEnd();
    if (size < 0) {
        ErrorBox("fseek error (2)");
        return refuse();
    }
    // Another program cut the file shorter (a log rotated by truncation):
    // the lines that began past its end are gone, and the view starts over.
    if (DropLinesPast(size))
        UpdateAllViews(nullptr, 0, nullptr);
    // A last line without a line end gets one first, so that it stays the
    // line the index shows and the new lines start on lines of their own.
    if (n > 0 && !EndsInLineEnd(size)) {
        if (!WriteAtEnd("\r\n", 2, size))
            return refuse();
        size += 2;
    }

    const int oldLines = m_nLines;
    const int64_t oldEnd = LineOffset(m_nLines);
    const int bytes = IndexAppended(m_szAppend, size);
    // Lines that did not get into the file leave the index again.
    if (bytes > 0 && !WriteAtEnd(m_szAppend, bytes, LineOffset(oldLines))) {
        m_nLines = oldLines;
        SetEntry(oldLines, oldEnd);
        return refuse();
    }
    DropReadAhead();
    m_nIndexedEnd = LineOffset(m_nLines);
    m_nAppend -= bytes;
    std::memmove(m_szAppend, m_szAppend + bytes, m_nAppend);
    if (CView* view = GetFirstView())
        view->SendMessage(WM_APPENDED, n, m_bAutoScroll);
    return 1;
}
