/*
 * Ties a bookmark set to one open file: an edit starts a single-shot timer, and its timeout or a
 * flush leads to a save through the descriptor duplicated at opening. Closing, which opening also
 * does first, saves pending edits before it drops the descriptor and the marks. The order matters,
 * because a save without a descriptor writes nothing.
 */
#include "document/bookmark_keeper.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

CBookmarkKeeper::CBookmarkKeeper(std::string folder, std::chrono::milliseconds delay) : m_strFolder(std::move(folder))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(delay);
    m_timer.callOnTimeout([this] { Save(); });
}

CBookmarkKeeper::~CBookmarkKeeper() { Close(); }

void CBookmarkKeeper::Open(const std::string& path, int fd)
{
    Close();
    m_strPath = path;
    m_fd = fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (m_fd >= 0)
        m_marks = LoadBookmarks(m_strFolder, m_strPath, m_fd);
}

void CBookmarkKeeper::Close()
{
    Flush();
    ForgetFile();
    m_marks.Clear();
}

void CBookmarkKeeper::ForgetFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_bFailureTold = false;
}

void CBookmarkKeeper::Flush()
{
    if (m_bChanged)
        Save();
}

void CBookmarkKeeper::ReadAnew(int fd, bool sameFile, int64_t lines)
{
    if (!sameFile) {
        // The argument is a reference to m_strPath itself, so Close must leave that member alone.
        Open(m_strPath, fd);
        return;
    }
    if (fd != m_fd && fd >= 0) {
        const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        // When duplication fails, the old descriptor stays and saving goes on through it.
        if (own >= 0) {
            if (m_fd >= 0)
                ::close(m_fd);
            m_fd = own;
        }
    }
    m_marks.Truncate(lines);
    Changed();  // saved again under what the file holds now
}

void CBookmarkKeeper::Changed()
{
    m_bChanged = true;
    // A running timer is not restarted, so steady edits cannot put the save off: with a 500 ms
    // delay, changes at 0 and 400 ms are both written at 500.
    if (!m_timer.isActive())
        m_timer.start();
}

void CBookmarkKeeper::Save()
{
    m_timer.stop();
    m_bChanged = false;
    if (m_fd < 0)
        return;
    const int err = SaveBookmarks(m_strFolder, m_strPath, m_fd, m_marks);
    if (err == 0 || m_bFailureTold)
        return;
    m_bFailureTold = true;
    if (m_sink)
        m_sink("しおりを保存できません: " + m_strFolder + " (" + std::strerror(err) + ")");
}
