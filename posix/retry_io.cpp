/*
 * Wraps the POSIX read and write calls so that EINTR leads to another try. The Retried functions
 * return the first other result, short counts included. PreadFull and PutAll, which WriteFull and
 * PwriteFull share, carry on after short counts.
 */
#include "posix/retry_io.h"

#include <unistd.h>

#include <cerrno>

ssize_t ReadRetried(int fd, void* buf, size_t n)
{
    ssize_t got;
    while ((got = ::read(fd, buf, n)) < 0 && errno == EINTR) {
    }
    return got;
}

ssize_t PreadRetried(int fd, void* buf, size_t n, int64_t offset)
{
    ssize_t got;
    while ((got = ::pread(fd, buf, n, static_cast<off_t>(offset))) < 0 && errno == EINTR) {
    }
    return got;
}

ssize_t WriteRetried(int fd, const void* buf, size_t n)
{
    ssize_t put;
    while ((put = ::write(fd, buf, n)) < 0 && errno == EINTR) {
    }
    return put;
}

ssize_t PreadFull(int fd, void* buf, size_t n, int64_t offset)
{
    char* const out = static_cast<char*>(buf);
    size_t held = 0;
    while (held < n) {
        const ssize_t got = PreadRetried(fd, out + held, n - held, offset + static_cast<int64_t>(held));
        // Bytes read in earlier rounds are not reported: an error after them still gives -1.
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        held += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(held);
}

namespace {

// Puts all n bytes with put(p, n, done), which writes some of them.
template <typename Put>
size_t PutAll(const void* buf, size_t n, Put put)
{
    const char* const p = static_cast<const char*>(buf);
    size_t done = 0;
    while (done < n) {
        ssize_t wrote;
        while ((wrote = put(p + done, n - done, done)) < 0 && errno == EINTR) {
        }
        // A zero count sets no errno and could repeat for ever, so it ends the loop as ENOSPC; a
        // negative one keeps the errno of put.
        if (wrote <= 0) {
            if (wrote == 0)
                errno = ENOSPC;
            break;
        }
        done += static_cast<size_t>(wrote);
    }
    return done;
}

}  // namespace

size_t WriteFull(int fd, const void* buf, size_t n)
{
    return PutAll(buf, n, [fd](const char* p, size_t left, size_t) { return ::write(fd, p, left); });
}

size_t PwriteFull(int fd, const void* buf, size_t n, int64_t offset)
{
    return PutAll(buf, n, [fd, offset](const char* p, size_t left, size_t done) {
        // After 100 of 300 bytes at offset 1000, the next write goes to 1100.
        return ::pwrite(fd, p, left, static_cast<off_t>(offset + static_cast<int64_t>(done)));
    });
}
