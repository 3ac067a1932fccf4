// Following the open file: what other programs add is indexed from where the
// index ends; a file cut shorter or replaced under its name is indexed again.
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "document/doc.h"
#include "document/merged_logs.h"

namespace {

// The most of a growth indexed in one turn of the event loop: a file that
// grows by gigabytes at once is indexed in steps, the window live meanwhile.
constexpr int64_t kGrowthStep = int64_t(32) << 20;

}  // namespace

bool CDoc::OnOpenDocument(const char* path)
{
    const bool set = m_bSetNext;
    m_bSetNext = false;
    if (!(set ? OpenRotatedSet(path) : CDocument::OnOpenDocument(path))) {
        // A file that failed to load leaves no file, and no bookmarks shown.
        if (GetPathName().empty())
            CloseBookmarks();
        return false;
    }
    if (set)
        CloseBookmarks();
    else
        OpenBookmarks();
    m_trouble = FileTrouble::None;
    m_bFallbackTold = false;
    if (!IsIndexing() && IsFollowing())
        m_follow.Watch(GetPathName());
    OpenStamps();
    return true;
}

bool CDoc::OnReopenDocument()
{
    if (m_pMerged) {
        m_pMerged->ReadAgain();
        return m_nLines > 0;
    }
    // A set asked for again is read afresh as a set; the live file asked
    // for alone is that file.
    if (m_bSetNext || m_pSet) {
        const std::string path = GetPathName();
        return OnOpenDocument(path.c_str());
    }
    return Reindex(nullptr);
}

bool CDoc::HasPartialLastLine() const
{
    return m_pLineTop && m_nLines > 0 && LineOffset(EndRow()) > m_nIndexedEnd;
}

int64_t CDoc::CompleteEnd() const
{
    if (!m_pLineTop)
        return m_nIndexedEnd;
    return LineOffset(EndRow() - (HasPartialLastLine() ? 1 : 0));
}

bool CDoc::StillEndsAsIndexed()
{
    // The byte before the end of the complete lines is their line end, unless
    // the last of them is a piece of an overlong line. A file rewritten since
    // (cut and written again past the old end) mostly has another byte there.
    const int last = m_nLines - HasPartialLastLine() - 1;
    const int64_t end = CompleteEnd();
    if (!m_pLineTop || last < 0 || end - LineOffset(Row(last)) >= kMaxLineText)
        return true;
    char c = 0;
    if (::pread(m_follow.Fd(), &c, 1, end - 1) != 1)
        return false;
    return c == '\n' || (m_bCrLineEnds && c == '\r');
}

void CDoc::Trouble(FileTrouble trouble, const char* notice)
{
    if (m_trouble == trouble)
        return;
    m_trouble = trouble;
    m_host.Notice(notice);
}

void CDoc::OnFileChanged()
{
    if (!IsFollowing() || GetPathName().empty() || IsIndexing())
        return;
    if (m_follow.IsPolled() && !m_bFallbackTold) {
        m_bFallbackTold = true;
        switch (m_follow.PollingReason()) {
        case CFollow::Fallback::Remote:
            m_host.Notice("ネットワーク上のファイルです。変更は 0.5 秒ごとに確かめます");
            break;
        case CFollow::Fallback::Unreadable:
            m_host.Notice("ファイルを読む許可がなくなりました。開いたままのファイルを 0.5 秒ごとに確かめます");
            break;
        default:
            m_host.Notice("ファイルの変更通知を使えません (inotify の監視数の上限)。変更は 0.5 秒ごとに確かめます");
            break;
        }
    }
    if (m_pSet) {
        OnSetChanged();
        return;
    }
    struct stat st {};
    if (::stat(GetPathName().c_str(), &st) != 0) {
        if (errno == ENOENT)
            Trouble(FileTrouble::Gone, "ファイルが削除されました。読み込んだ内容を表示しています");
        else
            Trouble(FileTrouble::Unreadable, "ファイルを読めなくなりました。読み込んだ内容を表示しています");
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        Trouble(FileTrouble::NotRegular, "通常のファイルではなくなりました。読み込んだ内容を表示しています");
        return;
    }
    if (!IsOpenedFile(st)) {
        // Rotated by rename, replaced, or deleted and written anew: the name counts.
        Reindex(m_trouble == FileTrouble::Gone ? "ファイルが再び作られました。読み直しました"
                                               : "ファイルが置き換えられました。読み直しました");
        return;
    }
    if (st.st_size < CompleteEnd() || !StillEndsAsIndexed()) {
        // The same file: read again through the descriptor held, which
        // stays readable also when the file's permissions no longer are.
        Reindex("ファイルが短くなりました。先頭から読み直しました", m_follow.Fd());
        return;
    }
    if (st.st_size > m_nIndexedEnd)
        IndexGrowth(st.st_size);
}

void CDoc::IndexGrowth(int64_t size)
{
    // A last line without its line end leaves the index and comes back with
    // whatever has been added to it: shown once, complete when it is. So does
    // the unfinished line a step ends in.
    int before = m_nLines;
    const int64_t from = CompleteEnd();
    // A piece of an overlong line comes back continuing that line.
    const bool continues = HasPartialLastLine() && ContinuesLine(EndRow() - 1);
    DropLinesPast(from);
    const int kept = m_nLines;
    if (!m_pLineTop && !GrowIndex())
        return;
    m_index.SetEnd(from, continues);
    const bool stepped = size - from > kGrowthStep;
    const bool built = BuildIndex(m_follow.Fd(), from, stepped ? from + kGrowthStep : INT64_MAX);
    if (stepped) {
        // The next step in the next turn, after what the user does meanwhile;
        // after a failure (its message shown), the next change of the file.
        if (built)
            QTimer::singleShot(0, &m_follow, [this] { OnFileChanged(); });
    }
    DropReadAhead();
    ShowCount();
    FindStampFormat();
    // Cut shorter while being read: the lines dropped above did not come back.
    if (m_nLines < before) {
        DropBookmarksPastEnd();
        m_host.Updated(*this, DocUpdate::RowsCut, before);
        return;
    }
    m_host.Appended(*this, {m_nLines - kept, m_bAutoScroll ? AutoScroll::WhileAtEnd : AutoScroll::Off});
}

bool CDoc::Reindex(const char* notice, int sameFile)
{
    const std::string path = GetPathName();
    const int fd = sameFile >= 0 ? ::fcntl(sameFile, F_DUPFD_CLOEXEC, 0)
                                 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::lseek(fd, 0, SEEK_SET) != 0) {
        if (fd >= 0)
            ::close(fd);
        Trouble(fd < 0 ? FileTrouble::Unreadable : FileTrouble::NotRegular,
                "ファイルを読み直せません。読み込んだ内容を表示しています");
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const bool stillTheFile = IsOpenedFile(st);
    const bool sizeless = SizeOfText(fd, st.st_size) < 0;
    int before = m_nLines;
    // Text an automation client has not completed yet still goes to this file.
    const std::string pending(m_szAppend, m_nAppend);
    DropIndex();
    m_compression = Compression::None;
    std::memcpy(m_szAppend, pending.data(), pending.size());
    m_nAppend = static_cast<int>(pending.size());
    m_szAppend[m_nAppend] = 0;
    if (sizeless)
        m_follow.Stop();
    else
        m_follow.Adopt(fd);
    m_nFileDev = st.st_dev;
    m_nFileIno = st.st_ino;
    {
        CHostWait wait(m_host);
        // Read again as what its bytes are now.
        const Compression format = sizeless ? Compression::None : DetectCompression(fd);
        if (format != Compression::None) {
            if (GrowIndex())
                StartCompressedIndex(fd, format);
        } else if (GrowIndex() && BuildIndex(fd, 0))
            ShowCount();
    }
    ReadBookmarksAnew(fd, stillTheFile);
    if (sizeless)
        ::close(fd);
    else if (IsFollowing())
        m_follow.Watch(path);
    m_trouble = FileTrouble::None;
    FindStampFormat();
    m_host.Updated(*this, DocUpdate::Reindexed, before);
    if (notice)
        m_host.Notice(notice);
    return true;
}
