#include "document/follow.h"

#include <QFile>
#include <QFileInfo>

#include <sys/vfs.h>
#include <unistd.h>

namespace {

// File systems whose files other machines change without an inotify event here.
bool LacksNotifications(const QString& path)
{
    struct statfs fs {};
    if (::statfs(QFile::encodeName(path).constData(), &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x65735546:  // FUSE (sshfs and the like)
    case 0x01021997:  // 9P
    case 0x00C36400:  // Ceph
    case 0x5346414F:  // AFS
    case 0x73757245:  // Coda
        return true;
    default:
        return false;
    }
}

CFollow::WatchAdder g_addWatch = nullptr;

// The same file, neither written to nor cut since: its size and times as they were.
bool SameState(const struct stat& a, const struct stat& b)
{
    return a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec
           && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec
           && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}  // namespace

void CFollow::SetWatchAdder(WatchAdder adder)
{
    g_addWatch = adder;
}

bool CFollow::AddWatch(const QString& path)
{
    return g_addWatch ? g_addWatch(m_watcher, path) : m_watcher.addPath(path);
}

CFollow::CFollow(std::function<void()> onChange) : m_onChange(std::move(onChange))
{
    m_now.setSingleShot(true);
    m_now.setInterval(0);
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    m_poll.setInterval(kPollMs);
    connect(&m_now, &QTimer::timeout, this, &CFollow::Look);
    connect(&m_settle, &QTimer::timeout, this, &CFollow::EndRest);
    connect(&m_poll, &QTimer::timeout, this, [this] { m_onChange(); });
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &CFollow::OnEvent);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &CFollow::OnEvent);
}

CFollow::~CFollow()
{
    Stop();
}

void CFollow::Adopt(int fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
    struct stat st {};
    m_ino = fd >= 0 && ::fstat(fd, &st) == 0 ? st.st_ino : 0;
}

void CFollow::Watch(const std::string& path)
{
    const QString file = QFileInfo(QFile::decodeName(path.c_str())).absoluteFilePath();
    if (file != m_strFile) {
        if (!m_watcher.files().isEmpty())
            m_watcher.removePaths(m_watcher.files());
        if (!m_watcher.directories().isEmpty())
            m_watcher.removePaths(m_watcher.directories());
        m_strFile = file;
        m_strFolder = QFileInfo(file).absolutePath();
        m_poll.stop();
        m_fallback = Fallback::None;
    }
    AddWatches();
}

void CFollow::AddWatches()
{
    if (m_strFile.isEmpty() || m_poll.isActive())
        return;
    // A renamed or deleted file drops out of the watch; the name gets it again.
    // A watch stays with the file it was added on, also when that file was
    // deleted while open: after a new file took the name, it is renewed.
    bool ok = true;
    if (!m_watcher.directories().contains(m_strFolder))
        ok = AddWatch(m_strFolder);
    if (m_watcher.files().contains(m_strFile) && m_watchedIno != m_ino)
        m_watcher.removePath(m_strFile);
    if (ok && !m_watcher.files().contains(m_strFile) && QFileInfo::exists(m_strFile)) {
        ok = AddWatch(m_strFile);
        m_watchedIno = m_ino;
    }
    if (!ok)
        m_fallback = ::access(QFile::encodeName(m_strFile).constData(), R_OK) != 0 ? Fallback::Unreadable
                                                                                 : Fallback::NoWatch;
    else if (LacksNotifications(m_strFolder))
        m_fallback = Fallback::Remote;
    else
        return;
    m_watcher.removePaths(m_watcher.files() + m_watcher.directories());
    m_poll.start();
}

void CFollow::OnEvent()
{
    // A look is on its way, and sees whatever this event would tell.
    if (m_now.isActive())
        return;
    if (m_settle.isActive()) {
        m_bMissed = true;
        return;
    }
    m_now.start();
}

void CFollow::Look()
{
    if (m_watcher.files().contains(m_strFile))
        m_watcher.removePath(m_strFile);
    m_bMissed = false;
    // Taken before the owner looks: whatever is written after this shows as a
    // change when the rest ends, also what the look itself came too early for.
    if (m_fd < 0 || ::fstat(m_fd, &m_looked) != 0)
        m_looked = {};
    m_settle.start();
    m_onChange();
}

void CFollow::EndRest()
{
    // The watch first: a write after the check below wakes us again. Where
    // it cannot be added back, the size check stands in from now on, and the
    // owner is told so at once.
    const bool polled = m_poll.isActive();
    AddWatches();
    if (!polled && m_poll.isActive()) {
        m_onChange();
        return;
    }
    struct stat now {};
    const bool changed = m_fd >= 0 && (::fstat(m_fd, &now) != 0 || !SameState(now, m_looked));
    if (m_bMissed || changed)
        Look();
}

void CFollow::Stop()
{
    m_now.stop();
    m_settle.stop();
    m_bMissed = false;
    m_poll.stop();
    const QStringList watched = m_watcher.files() + m_watcher.directories();
    if (!watched.isEmpty())
        m_watcher.removePaths(watched);
    m_strFile.clear();
    m_strFolder.clear();
    m_fallback = Fallback::None;
    Adopt(-1);
}
