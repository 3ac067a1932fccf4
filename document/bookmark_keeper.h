// One document's bookmarks, kept in step with their state file
// (document/bookmark_file.h): read back when a file is opened, written a
// moment after the first change of a burst, so that a run of key presses
// costs one write, and at once when the file is closed or another file
// takes its place. The keeper holds a descriptor of its own of the file,
// so that what it saves stays tied to the file the bookmarks were made on
// even when another file comes to lie under the name.
#pragma once

#include <QTimer>

#include <chrono>
#include <functional>
#include <string>

#include "document/bookmark_file.h"
#include "document/bookmarks.h"

class CBookmarkKeeper {
public:
    static constexpr std::chrono::milliseconds kSaveDelay{500};
    // Told when a save fails, once for each file opened: the message.
    using FailureSink = std::function<void(const std::string& message)>;

    explicit CBookmarkKeeper(std::string folder = BookmarkStateFolder(), std::chrono::milliseconds delay = kSaveDelay);
    ~CBookmarkKeeper();
    CBookmarkKeeper(const CBookmarkKeeper&) = delete;
    CBookmarkKeeper& operator=(const CBookmarkKeeper&) = delete;

    void SetFailureSink(FailureSink sink) { m_sink = std::move(sink); }

    // The file at path, open as fd, is the document's now: the bookmarks
    // saved for it come back (those of the file before are saved first).
    void Open(const std::string& path, int fd);
    // Saves what changed and forgets the file and its bookmarks.
    void Close();
    // Saves what changed now.
    void Flush();

    const CBookmarks& Marks() const { return m_marks; }
    // Runs edit(bookmarks), which returns whether it changed them; a save follows when it did.
    template <typename Edit>
    bool Change(Edit edit)
    {
        if (!edit(m_marks))
            return false;
        Changed();
        return true;
    }
    // The file was read anew from its start, open as fd, lines long now.
    // The same file keeps its bookmarks before lines; another file under the
    // name brings the bookmarks saved for it instead.
    void ReadAnew(int fd, bool sameFile, int64_t lines);

private:
    void Changed();
    void Save();
    void ForgetFile();

    std::string m_strFolder;
    std::string m_strPath;
    int m_fd = -1;
    CBookmarks m_marks;
    bool m_bChanged = false;     // not saved since the last change
    bool m_bFailureTold = false;  // for this file
    QTimer m_timer;
    FailureSink m_sink;
};
