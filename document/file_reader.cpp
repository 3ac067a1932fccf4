#include "document/file_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

// Up to n bytes at offset, read again where a signal cut a read short.
int64_t ReadFully(int fd, char* out, int64_t offset, int64_t n)
{
    int64_t held = 0;
    while (held < n) {
        const ssize_t got = ::pread(fd, out + held, static_cast<size_t>(n - held), offset + held);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        held += got;
    }
    return held;
}

}  // namespace

CFdReader::~CFdReader()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::unique_ptr<CFdReader> CFdReader::Of(int fd)
{
    if (fd < 0)
        return nullptr;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    int own = ::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (own >= 0)
        ::fcntl(own, F_SETFL, ::fcntl(own, F_GETFL) & ~O_NONBLOCK);
    // Without /proc, or when the file may no longer be opened by us (its
    // permissions changed since), the descriptor held still reads.
    if (own < 0)
        own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return nullptr;
    return std::make_unique<CFdReader>(own);
}

int64_t CFdReader::Read(char* out, int64_t offset, int64_t n) { return ReadFully(m_fd, out, offset, n); }

void CFdReader::ReadsInOrder() { ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL); }
