#include "document/file_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "posix/retry_io.h"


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

int64_t CFdReader::Read(char* out, int64_t offset, int64_t n)
{
    return PreadFull(m_fd, out, static_cast<size_t>(n), offset);
}

void CFdReader::ReadsInOrder() { ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL); }
