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
    return true;
}

void CDoc::DropIndex()
{
    m_builder.Cancel();
    m_nAlloc = 0;
    m_nLines = 0;
    m_nIndexedEnd = 0;
    if (m_pLineTop)
        ::munmap(m_pLineTop, m_nAllocBytes);
    m_pLineTop = nullptr;
    m_nAllocBytes = 0;
    m_aHighStart.clear();
    m_marks.Clear();
    m_bCrLineEnds = false;
    m_bBom = false;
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
    // The capacity must stay a positive int like the line numbers it bounds.
    if (m_nAlloc > INT_MAX - kIndexStep) {
        Error("メモリが足りません");
        return false;
    }
    // Mapped, not allocated: a step more moves no entry, and every page of
    // an index dropped goes back to the system, whatever the allocator's
    // thresholds have become.
    size_t entries = static_cast<size_t>(m_nAlloc) + kIndexStep;
    const size_t bytes = entries * sizeof(uint32_t);
    void* grown = m_pLineTop ? ::mremap(m_pLineTop, m_nAllocBytes, bytes, MREMAP_MAYMOVE)
                             : ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (grown == MAP_FAILED) {
        Error("メモリが足りません");
        return false;
    }
    bool fresh = !m_pLineTop;
    m_pLineTop = static_cast<uint32_t*>(grown);
    m_nAllocBytes = bytes;
    m_nAlloc = static_cast<int>(entries);
    if (fresh) {
        m_aHighStart.clear();
        m_pLineTop[0] = 0;
    }
    return true;
}

void CDoc::SetEntry(int i, int64_t offset)
{
    // Entries past i are gone, and with them the 4 GiB steps they started.
    while (!m_aHighStart.empty() && m_aHighStart.back() >= i)
        m_aHighStart.pop_back();
    for (uint64_t step = static_cast<uint64_t>(offset) >> 32; m_aHighStart.size() < step;)
        m_aHighStart.push_back(i);
    m_pLineTop[i] = static_cast<uint32_t>(offset);
}

bool CDoc::AddLine(int64_t end)
{
    if (m_nLines + 1 >= m_nAlloc && !GrowIndex())
        return false;
    ++m_nLines;
    SetEntry(m_nLines, end);
    return true;
}

void CDoc::ApplyEncoding()
{
    switch (m_encodingChoice) {
    case EncodingChoice::Cp932: m_encoding = Encoding::Cp932; break;
    case EncodingChoice::Utf8: m_encoding = Encoding::Utf8; break;
    default: m_encoding = m_detected; break;
    }
    if (m_bBom && m_pLineTop && m_nLines > 0) {
        m_pLineTop[0] = m_encoding == Encoding::Utf8 ? kUtf8BomLength : 0;
        DropReadAhead();
    }
    ShowFileTip();
}

void CDoc::ShowFileTip()
{
    const std::string tip = (m_encoding == Encoding::Utf8 ? "文字ｺｰﾄﾞ: UTF-8" : "文字ｺｰﾄﾞ: Shift_JIS") + StampTip();
    m_host.ProgressTip(tip);
}

void CDoc::SetEncodingChoice(EncodingChoice choice)
{
    WriteProfileInt(Settings::Encoding, static_cast<int>(choice));
    m_encodingChoice = choice;
    ApplyEncoding();
    m_host.Updated(*this, DocUpdate::Encoding, 0);
}

int64_t CDoc::LineOffset(int i) const
{
    if (!m_pLineTop || i < 0 || i >= m_nAlloc)
        return 0;
    int64_t step = std::upper_bound(m_aHighStart.begin(), m_aHighStart.end(), i) - m_aHighStart.begin();
    return (step << 32) | m_pLineTop[i];
}

int CDoc::LineAt(int64_t offset) const
{
    // The first line that starts past offset, found among lines 1 .. m_nLines - 1.
    int lo = 1, hi = m_nLines;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (LineOffset(mid) <= offset)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo - 1;
}

bool CDoc::OpenStream()
{
    if (m_fp)
        return true;
    if (GetPathName().empty() || m_bIndexing)
        return false;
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
    m_fp = ::fdopen(fd, writable ? "r+b" : "rb");
    if (!m_fp) {
        ::close(fd);
        return false;
    }
    // Unbuffered: appended bytes are in the file as soon as fwrite returns,
    // and a short write shows at once instead of at some later flush.
    std::setvbuf(m_fp, nullptr, _IONBF, 0);
    m_bWritable = writable;
    DropReadAhead();
    return true;
}

void CDoc::CloseStream()
{
    if (m_fp) {
        std::fclose(m_fp);
        m_fp = nullptr;
    }
    m_bWritable = false;
    DropReadAhead();
}
