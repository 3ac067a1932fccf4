// Opening a file to write to it where another local user could have steered
// the name: the path is walked one folder at a time by descriptor and what
// was opened is judged, never a name checked and then opened again.
//
// A folder is shared when someone besides the user (and root) may write to
// it: it belongs to another user, every user may write to it, or its group
// may and has other members. In a shared folder a link, or the file itself,
// must be the user's (or root's), and the file must have no other name (a
// hard link to someone's file). A link or file in a folder that only the
// user may write to is followed as the kernel would. The file must hold data:
// no folder, device, FIFO or socket, and no control file of the kernel's own
// file systems (/proc, /sys), which look like regular files.
#pragma once

#include <sys/types.h>

#include <string>

enum class WriteRisk {
    None,
    ForeignLink,  // a link of another user's in a shared folder
    ForeignFile,  // a file of another user's in a shared folder
    LinkedFile,   // a file in a shared folder that has other names too
    NotRegular,   // not a file that holds data
};

struct GuardedFile {
    int fd = -1;        // open as asked (blocking, close-on-exec), or -1
    int error = 0;      // errno when the open itself failed
    WriteRisk risk = WriteRisk::None;
    std::string where;  // the link or file that poses the risk
};

// Why the guard refuses a file, as the user reads it (a sentence in
// Japanese); the empty text for None.
const char* WriteRiskReason(WriteRisk risk);

// Opens path with flags (O_WRONLY or O_RDWR, with O_CREAT and O_APPEND as
// wanted; never O_TRUNC, since the file is judged once it is open) and mode
// for a file it creates. The caller closes fd.
GuardedFile OpenForWriting(const std::string& path, int flags, mode_t mode = 0666);
