// Reads and writes that a signal may interrupt, tried again until it does
// not: every read and write of a descriptor in the program goes through
// these. A loop that must notice the signal itself (to stop on Ctrl+C)
// calls the system directly instead.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

// One read(2), pread(2) or write(2): what the call returns once no signal
// interrupted it (-1 with errno for an error, a short count, 0 at the end).
ssize_t ReadRetried(int fd, void* buf, size_t n);
ssize_t PreadRetried(int fd, void* buf, size_t n, int64_t offset);
ssize_t WriteRetried(int fd, const void* buf, size_t n);

// Reads at offset until n bytes are in or the file ends: the count read,
// fewer than n only at the end of the file; -1 with errno after an error.
ssize_t PreadFull(int fd, void* buf, size_t n, int64_t offset);
// Writes all n bytes (at offset for PwriteFull): the count written, fewer
// than n only after an error, with errno set (ENOSPC for a write that took
// nothing).
size_t WriteFull(int fd, const void* buf, size_t n);
size_t PwriteFull(int fd, const void* buf, size_t n, int64_t offset);
