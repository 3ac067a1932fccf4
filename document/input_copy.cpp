/*
 * Moves at most one block per Read call from input to output, for a caller that repeats it while
 * it returns More.
 */
#include "document/input_copy.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "posix/retry_io.h"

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
    size_t left = static_cast<size_t>(n);
    if (m_nWriteError == 0) {
        const size_t put = WriteFull(m_out, m_block.get(), left);
        if (put < left)
            m_nWriteError = errno;
        m_nCopied += put;
        left -= put;
    }
    // After a short write only the tail is lost: 1000 bytes read and 600 put add 600 to copied,
    // 400 here.
    m_nLost += left;
    return Step::More;
}
