// The spool: the file that keeps what a window reads from its standard
// input, so that the document reads and follows it as it does any file.
//
// Where: $XDG_RUNTIME_DIR/zabo/ (the runtime folder is the user's alone and
// is emptied at logout), or the cache folder's zabo/ when there is no
// runtime folder (unset, not absolute, or not a folder of the user's that
// only the user may enter). A folder is made with mode 0700, and used only
// while it is the user's, no link, and no one else may write to it.
//
// The file is "stdin-<pid>-<random>", made through the write guard with
// O_EXCL, so that nothing else's file is ever written, with mode 0600. Its
// window holds a lock on it (flock) while it lives; the copier process that
// writes it shares that descriptor, and so the lock.
//
// A window that ends without removing its spool (killed, crashed) leaves it
// behind; the next zabo the user starts removes every spool whose window
// is gone: the pid in its name is no live process, and nothing holds its
// lock (a window in another pid namespace still holds its own).
#pragma once

#include <string>

#include "document/write_guard.h"

// The folder spools go to.
std::string SpoolFolder();
// Makes the folder when missing; false when it cannot be used, with errno
// set (EPERM: it is a link, not the user's, or others may write to it).
bool MakeSpoolFolder(const std::string& folder);

class CSpool {
public:
    CSpool() = default;
    ~CSpool();
    CSpool(const CSpool&) = delete;
    CSpool& operator=(const CSpool&) = delete;

    // Makes a new, empty spool in folder, opened for writing and locked.
    // False when it cannot, with the guard's answer in Failure().
    bool Create(const std::string& folder);
    // Removes the file; the descriptor stays open until the spool goes.
    void Remove();

    int Fd() const { return m_fd; }
    const std::string& Path() const { return m_strPath; }
    const GuardedFile& Failure() const { return m_failure; }

private:
    int m_fd = -1;
    std::string m_strPath;
    GuardedFile m_failure;
};

// Removes the spools in folder whose windows are gone.
void SweepSpools(const std::string& folder);
