// Tells when the settings file changed on disk, whoever wrote it: a write
// replaces the file by a rename, so the watch is on its folder (and on the
// file, for a writer that rewrites it in place). A burst of events becomes
// one call a moment later. Where inotify refuses a watch (its limit), a check
// of the file's identity, size and time every second stands in.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include <sys/types.h>

#include <ctime>
#include <string>

class CProfileWatch : public QObject {
    Q_OBJECT
public:
    explicit CProfileWatch(QObject* parent = nullptr);

    // Watches the settings file of the current settings folder (made when
    // missing), after any watched before.
    void Watch();

signals:
    void Changed();

private:
    struct Stamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = -1;
        timespec modified{};
        bool operator==(const Stamp& o) const;
    };
    static Stamp StampOf(const std::string& path);
    void OnEvent();
    void OnPoll();

    QFileSystemWatcher m_watcher;
    QTimer m_settle;  // the burst's end
    QTimer m_poll;    // without inotify
    std::string m_strPath;
    Stamp m_stamp;
};
