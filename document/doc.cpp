// The document's life, its line index and its one stream on the file.
#include "document/doc.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "document/merged_logs.h"
#include "document/write_guard.h"
#include "platform/profile.h"

CDoc::CDoc(CDocHost& host) : m_host(host)
{
    m_bAutoScroll = GetProfileInt(Settings::AutoScroll);
}

CDoc::~CDoc()
{
    if (m_bAutoScrollIsSetting)
        WriteProfileInt(Settings::AutoScroll, m_bAutoScroll);
    // The views are going away with the document; they need no reset notice.
    DropIndex();
    std::free(m_pReadAhead);
}

bool CDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument())
        return false;
    m_follow.Stop();
    CloseBookmarks();
    ResetIndex();
    m_compression = Compression::None;
    m_pSet.reset();
    return true;
}

void CDoc::DropIndex()
{
    m_builder.Cancel();
    m_pMerged.reset();
    m_index.Clear();
    m_nIndexedEnd = 0;
    m_bCrLineEnds = false;
    m_bBom = false;
    m_pText.reset();
    m_nAppend = 0;
    m_szAppend[0] = 0;
    ForgetStamps();
    CloseStream();
}

void CDoc::Error(const char* fmt, ...) const
{
    va_list args;
    va_start(args, fmt);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    std::string text(std::max(n, 0), '\0');
    if (n > 0)
        std::vsnprintf(text.data(), text.size() + 1, fmt, again);
    va_end(again);
    m_host.Error(text);
}

void CDoc::ShowCount() const
{
    m_host.Progress(std::to_string(CountLines()));
}

void CDoc::ResetIndex()
{
    DropIndex();
    m_host.Updated(*this, DocUpdate::Reset, 0);
}

bool CDoc::GrowIndex()
{
    if (m_index.Grow())
        return true;
    Error("メモリが足りません");
    return false;
}

bool CDoc::AddLine(int64_t end)
{
    if (m_index.Add(end))
        return true;
    Error("メモリが足りません");
    return false;
}

void CDoc::ApplyEncoding()
{
    switch (m_encodingChoice) {
    case EncodingChoice::Cp932: m_encoding = Encoding::Cp932; break;
    case EncodingChoice::Utf8: m_encoding = Encoding::Utf8; break;
    default: m_encoding = m_detected; break;
    }
    if (m_bBom && m_nLines > 0) {
        m_index.SetFirst(m_encoding == Encoding::Utf8 ? kUtf8BomLength : 0);
        DropReadAhead();
    }
    ShowFileTip();
}

void CDoc::ShowFileTip()
{
    std::string tip = m_encoding == Encoding::Utf8 ? "文字ｺｰﾄﾞ: UTF-8" : "文字ｺｰﾄﾞ: Shift_JIS";
    if (m_compression != Compression::None)
        tip += std::string("\n圧縮形式: ") + CompressionName(m_compression) + " (追従しません)";
    tip += StampTip();
    m_host.ProgressTip(tip);
}

void CDoc::SetEncodingChoice(EncodingChoice choice)
{
    WriteProfileInt(Settings::Encoding, static_cast<int>(choice));
    m_encodingChoice = choice;
    ApplyEncoding();
    m_host.Updated(*this, DocUpdate::Encoding, 0);
}

std::unique_ptr<CFileReader> CDoc::OpenReader() const
{
    if (m_pMerged)
        return m_pMerged->Reader();
    // The file indexed, held by the follow; without one (a file read once to
    // its end), the stream's.
    if (m_pSet)
        return m_pSet->Clone();
    if (m_compression != Compression::None)
        return m_pText ? m_pText->Clone() : nullptr;
    if (m_follow.Fd() >= 0)
        return CFdReader::Of(m_follow.Fd());
    return m_pStream ? CFdReader::Of(fileno(m_pStream)) : nullptr;
}

bool CDoc::OpenStream()
{
    if (m_pStreamReader)
        return true;
    if (m_bIndexing)
        return false;
    if (m_pMerged) {
        // The merged text, read only.
        if (!m_pStreamReader) {
            m_pStreamReader = m_pMerged->Reader();
            DropReadAhead();
        }
        return m_pStreamReader != nullptr;
    }
    if (GetPathName().empty())
        return false;
    // A set is never written: it only reads, through a reader of its own.
    if (m_pSet) {
        m_pStreamReader = m_pSet->Clone();
        m_bWritable = false;
        DropReadAhead();
        return m_pStreamReader != nullptr;
    }
    // A compressed file's text is read through a reader of the text alone.
    if (m_compression != Compression::None) {
        if (!m_pStreamReader && m_pText) {
            m_pStreamReader = m_pText->Clone();
            DropReadAhead();
        }
        return m_pStreamReader != nullptr;
    }
    // Opened for writing only through the write guard. A file that may not
    // be written, or that the guard refuses, is still shown: the stream then
    // only reads. Non-blocking open so that a FIFO put in the file's place
    // cannot hang us.
    const char* path = GetPathName().c_str();
    bool writable = !IsReadOnly();
    int fd = writable ? OpenForWriting(path, O_RDWR).fd : -1;
    if (fd < 0) {
        writable = false;
        fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    }
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    // The name no longer leads to a file that may be read (deleted, now a
    // folder, or its permissions changed): the file indexed still reads
    // through the follow's descriptor.
    if (fd < 0 && m_follow.Fd() >= 0) {
        writable = false;
        fd = ::fcntl(m_follow.Fd(), F_DUPFD_CLOEXEC, 0);
    }
    if (fd < 0)
        return false;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_pStreamReader = CFdReader::Of(fd);
    m_pStream = m_pStreamReader ? ::fdopen(fd, writable ? "r+b" : "rb") : nullptr;
    if (!m_pStream) {
        m_pStreamReader.reset();
        ::close(fd);
        return false;
    }
    // Unbuffered: appended bytes are in the file as soon as fwrite returns,
    // and a short write shows at once instead of at some later flush.
    std::setvbuf(m_pStream, nullptr, _IONBF, 0);
    m_bWritable = writable;
    DropReadAhead();
    return true;
}

void CDoc::CloseStream()
{
    if (m_pStream) {
        std::fclose(m_pStream);
        m_pStream = nullptr;
    }
    m_pStreamReader.reset();
    m_bWritable = false;
    DropReadAhead();
}
