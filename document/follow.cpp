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
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    m_poll.setInterval(kPollMs);
    connect(&m_settle, &QTimer::timeout, this, [this] {
        AddWatches();
        m_onChange();
    });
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
    // A writer's every write is an event: they wait for the one look, which
    // sees whatever they would tell, with the file's watch resting until then.
    if (m_settle.isActive())
        return;
    if (m_watcher.files().contains(m_strFile))
        m_watcher.removePath(m_strFile);
    m_settle.start();
}

void CFollow::Stop()
{
    m_settle.stop();
    m_poll.stop();
    const QStringList watched = m_watcher.files() + m_watcher.directories();
    if (!watched.isEmpty())
        m_watcher.removePaths(watched);
    m_strFile.clear();
    m_strFolder.clear();
    m_fallback = Fallback::None;
    Adopt(-1);
}
