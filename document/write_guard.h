// Whether writing to a path could be steered by another local user: the
// rules the kernel applies to world-writable sticky folders such as /tmp
// (symbolic links and regular files there), checked by zabo itself since a
// machine may have them switched off.
#pragma once

#include <string>

enum class WriteRisk {
    None,
    ForeignLink,  // a link owned by someone else in a shared sticky folder
    ForeignFile,  // a file owned by someone else in a shared sticky folder
};

// Resolves path as the kernel would and tells the first risk met on the way
// (every link followed and the file itself); a missing file is no risk.
// *where, when given, receives the link or file that poses it.
WriteRisk CheckWritePath(const std::string& path, std::string* where = nullptr);
