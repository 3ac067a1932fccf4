// Following the open file while other programs write to it, rotate it or
// delete it.
//
// The follow holds a read descriptor of its own on the file that was indexed,
// so a renamed or deleted file stays readable. It tells its owner "look
// again" and leaves the looking to it: the owner compares the file the path
// names now with the one it opened, and its size with what the index covers.
//
// States:
//   Off       no file is followed (no document, or a new empty one).
//   Notified  inotify watches the file and its folder. Nothing runs while
//             the file is quiet. The first event after a quiet spell is
//             looked at at once; then the file's watch rests for kSettleMs,
//             so that a writer's every write does not wake us, and whatever
//             came meanwhile (the file changed since that look, or an event
//             of the folder) is looked at when the rest ends, the next rest
//             beginning with it: a burst is looked at once a kSettleMs. The
//             folder's watch sees the name replaced (rename rotation),
//             removed and created again.
//   Polled    a size check every kPollMs, instead of notifications: the file
//             lies on a file system whose changes by other machines never
//             reach inotify (network and FUSE mounts), or a watch could not
//             be added (fs.inotify.max_user_watches reached, or the file no
//             longer readable, which inotify requires). The owner is told
//             once, through PollingReason().
// A file deleted or replaced under its name stays followed in its state:
// the owner keeps showing what it indexed and asks Adopt() for the new file
// when one appears under the name.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include <sys/stat.h>

#include <functional>
#include <string>

class CFollow : public QObject {
public:
    static constexpr int kSettleMs = 50;
    static constexpr int kPollMs = 500;

    explicit CFollow(std::function<void()> onChange);
    ~CFollow() override;

    // Takes fd, a read descriptor of the file just indexed, as the followed file.
    void Adopt(int fd);
    // Watches path (the followed file's name) and its folder.
    void Watch(const std::string& path);
    void Stop();

    bool IsOn() const { return m_fd >= 0; }
    bool IsPolled() const { return m_poll.isActive(); }
    // Why the size check stands in for notifications.
    enum class Fallback { None, NoWatch, Unreadable, Remote };
    Fallback PollingReason() const { return m_fallback; }
    int Fd() const { return m_fd; }

    // How every follow adds a watch: the watcher's own addPath, false when
    // inotify refuses it (the watch limit reached). Tests put a limit in its
    // place; null brings the watcher's own back.
    using WatchAdder = bool (*)(QFileSystemWatcher& watcher, const QString& path);
    static void SetWatchAdder(WatchAdder adder);

private:
    void OnEvent();
    // Tells the owner to look again, the file's watch resting until the
    // settle delay ends.
    void Look();
    // The rest is over: the file's watch back, and a look if anything changed meanwhile.
    void EndRest();
    void AddWatches();
    bool AddWatch(const QString& path);

    std::function<void()> m_onChange;
    QFileSystemWatcher m_watcher;
    QTimer m_now;     // the look at once, out of the watcher's signal
    QTimer m_settle;  // the rest after a look
    QTimer m_poll;
    bool m_bMissed = false;  // an event came while the file's watch rested
    struct stat m_looked {};  // the followed file as it was just before the last look
    QString m_strFile, m_strFolder;
    Fallback m_fallback = Fallback::None;
    int m_fd = -1;
    ino_t m_ino = 0;         // the followed file's
    ino_t m_watchedIno = 0;  // the followed file's when the file's watch was added
};
