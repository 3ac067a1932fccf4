/*
 * Opens a regular file by descriptor, lends the descriptor to Serialize, and records the path,
 * device and inode only once the load has succeeded. A document and its views point at each other;
 * AddView and RemoveView keep both sides in step, and neither deletes the other.
 */
#include "platform/document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/errno_text.h"
#include "platform/messages.h"
#include "platform/view.h"

bool CDocument::OnNewDocument()
{
    m_strPathName.clear();
    return true;
}

int CDocument::OpenToRead(const char* path, struct stat* st)
{
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // Saved first, since building the message may change errno.
        const int err = errno;
        ReportLoadError(std::string(path) + " を開けません。\n" + ErrnoText(err));
        return -1;
    }
    // Asked of the descriptor, not the path, so the file checked is the one read.
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        ::close(fd);
        ReportLoadError(std::string(path) + " を開けません。\n通常のファイルではありません。");
        return -1;
    }
    // Reads block from here on; the non-blocking flag only kept a FIFO from hanging the open.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool CDocument::OnOpenDocument(const char* path)
{
    struct stat st {};
    const int fd = OpenToRead(path, &st);
    if (fd < 0)
        return false;
    CArchive ar;
    ar.m_fd = fd;
    ar.m_nSize = st.st_size;
    Serialize(ar);
    ::close(fd);
    if (ar.m_bFailed) {
        m_strPathName.clear();
        return false;
    }
    m_strPathName = path;
    m_nFileDev = st.st_dev;
    m_nFileIno = st.st_ino;
    return true;
}

void CDocument::ReportLoadError(const std::string& text) { ErrorBox("%s", text.c_str()); }

// Without a path, the device and inode are leftovers of an earlier file and match nothing.
bool CDocument::IsOpenedFile(const struct stat& st) const
{
    return !m_strPathName.empty() && st.st_dev == m_nFileDev && st.st_ino == m_nFileIno;
}

void CDocument::AddView(CView* view)
{
    m_viewList.push_back(view);
    view->m_pDocument = this;
}

void CDocument::RemoveView(CView* view)
{
    m_viewList.erase(std::remove(m_viewList.begin(), m_viewList.end(), view), m_viewList.end());
    if (view->m_pDocument == this)
        view->m_pDocument = nullptr;
}
