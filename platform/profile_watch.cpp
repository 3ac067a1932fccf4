/*
 * Turns file system events, or a timer's checks where the folder can't be watched, into the
 * Changed signal. Watch() sets the path and picks one of the two ways. Events restart the settle
 * timer, whose timeout is the signal itself, while OnPoll compares stamps and emits directly.
 */
#include "platform/profile_watch.h"

#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>

#include "platform/profile.h"

namespace {

// Events this close together are one change: a write makes a temporary file and renames it.
constexpr int kSettleMs = 30;
constexpr int kPollMs = 1000;

}  // namespace

bool CProfileWatch::Stamp::operator==(const Stamp& o) const
{
    return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec
           && modified.tv_nsec == o.modified.tv_nsec;
}

CProfileWatch::CProfileWatch(QObject* parent) : QObject(parent)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    m_poll.setInterval(kPollMs);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &CProfileWatch::OnEvent);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &CProfileWatch::OnEvent);
    connect(&m_settle, &QTimer::timeout, this, &CProfileWatch::Changed);
    connect(&m_poll, &QTimer::timeout, this, &CProfileWatch::OnPoll);
}

// When stat fails the stamp keeps its size of -1, which no real file has, so a file that vanishes
// or appears also compares as changed.
CProfileWatch::Stamp CProfileWatch::StampOf(const std::string& path)
{
    Stamp stamp;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        stamp = {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    return stamp;
}

void CProfileWatch::Watch()
{
    if (const QStringList watched = m_watcher.files() + m_watcher.directories(); !watched.isEmpty())
        m_watcher.removePaths(watched);
    m_poll.stop();
    m_strPath = ProfilePath();
    m_stamp = StampOf(m_strPath);
    const QString file = QString::fromStdString(m_strPath);
    const QString folder = QFileInfo(file).absolutePath();
    // addPath fails on a folder that doesn't exist.
    QDir().mkpath(folder);
    if (!m_watcher.addPath(folder)) {
        m_poll.start();
        return;
    }
    if (QFileInfo::exists(file))
        m_watcher.addPath(file);
}

void CProfileWatch::OnEvent()
{
    // A file replaced by a rename is no longer watched under its name.
    const QString file = QString::fromStdString(m_strPath);
    if (!m_watcher.files().contains(file) && QFileInfo::exists(file))
        m_watcher.addPath(file);
    // Starting a running timer begins its 30 ms anew: events at 0, 20 and 40 ms give one signal at
    // about 70.
    m_settle.start();
}

void CProfileWatch::OnPoll()
{
    const Stamp now = StampOf(m_strPath);
    if (now == m_stamp)
        return;
    // Stored before the signal, so that a slot calling Watch() keeps the newer stamp taken there.
    m_stamp = now;
    emit Changed();
}
