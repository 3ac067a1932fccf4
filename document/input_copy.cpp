#include "document/input_copy.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

void GrowPipeToBlock(int fd)
{
    ::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(kInputBlock));
}

CInputCopy::CInputCopy(int in, int out) : m_in(in), m_out(out), m_block(new char[kInputBlock]) {}

CInputCopy::~CInputCopy() = default;

CInputCopy::Step CInputCopy::Read()
{
    const ssize_t n = ::read(m_in, m_block.get(), kInputBlock);
    if (n < 0) {
        if (errno == EINTR)
            return Step::More;
        // An input left non-blocking by whoever opened it: wait for it here.
        if (errno == EAGAIN) {
            struct pollfd ready = {m_in, POLLIN, 0};
            ::poll(&ready, 1, -1);
            return Step::More;
        }
        m_nReadError = errno;
        return Step::ReadFailed;
    }
    if (n == 0)
        return Step::End;
    const char* p = m_block.get();
    size_t left = static_cast<size_t>(n);
    while (left > 0 && m_nWriteError == 0) {
        const ssize_t put = ::write(m_out, p, left);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            m_nWriteError = put < 0 ? errno : ENOSPC;
            break;
        }
        p += put;
        left -= static_cast<size_t>(put);
        m_nCopied += static_cast<uint64_t>(put);
    }
    m_nLost += left;
    return Step::More;
}
