// Bookmarks kept between sessions: one small file per document in
// $XDG_STATE_HOME/zabo (default ~/.local/state/zabo; folders that are missing
// are made 0700), named by a hash of the document's path, device and inode.
// Inside, after a magic and a version, unsigned LEB128 numbers: the path's
// length and bytes, the file's identity (device, inode, its size when saved,
// a hash of its first 4 KiB and one of the 4 KiB before that size), the count,
// the first line and the distance of each later line from the one before;
// the last 8 bytes are a hash of all that came before.
//
// The bookmarks come back only for the same path, device and inode, when the
// file is at least as long as when they were saved and still holds the same
// bytes at its start and just before that length: a file grown since keeps
// them, a file rewritten, replaced or cut gets none. A state file that is
// damaged, foreign or not a regular file reads as no bookmarks. A file is
// replaced whole (a temporary file, then a rename), so a reader sees the old
// one or the new one. When a new state file makes more than kMaxStateFiles,
// the oldest go first, those of files that are gone before the others.
#pragma once

#include <cstdint>
#include <string>

#include "document/bookmarks.h"

constexpr int kMaxStateFiles = 200;
constexpr int kIdentitySampleBytes = 4096;

// The folder the state files go in, from the environment.
std::string BookmarkStateFolder();

// What tells the file the bookmarks were made on from another.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    uint64_t head = 0;  // hash of the first kIdentitySampleBytes (fewer in a smaller file)
    uint64_t tail = 0;  // hash of the kIdentitySampleBytes before size
};

// The identity of the file open as fd now; false when it cannot be read.
bool IdentifyFile(int fd, FileIdentity* id);

// The bookmarks saved in folder for the file at path, open as fd; none when
// nothing was saved for it or what was saved does not apply (see above).
CBookmarks LoadBookmarks(const std::string& folder, const std::string& path, int fd);

// Saves marks as the bookmarks of the file at path, open as fd; an empty set
// removes its state file. 0, or the errno of what failed (ENAMETOOLONG for
// a path longer than 4096 bytes).
int SaveBookmarks(const std::string& folder, const std::string& path, int fd, const CBookmarks& marks);
