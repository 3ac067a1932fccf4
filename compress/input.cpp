/*
 * Slides one buffer forward over the file: Load moves the unread bytes to the front and reads
 * behind them, so pointers from Data() do not outlive it.
 */
#include "compress/input.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "posix/retry_io.h"

CompressedInput::CompressedInput(int fd, size_t capacity)
    : m_fd(fd), m_capacity(capacity), m_buf(new uint8_t[capacity])
{
}

void CompressedInput::Seek(uint64_t offset)
{
    m_start = offset;
    m_at = m_end = 0;
    m_failed = false;
}

bool CompressedInput::Load(size_t n)
{
    if (m_failed || n > m_capacity)
        return false;
    // Keep what is not used yet at the front, then read behind it.
    std::memmove(m_buf.get(), m_buf.get() + m_at, m_end - m_at);
    // With m_start 1000, m_at 30 and m_end 50, the 20 unread bytes now begin at offset 1030.
    m_start += m_at;
    m_end -= m_at;
    m_at = 0;
    while (m_end < n) {
        const ssize_t got = PreadRetried(m_fd, m_buf.get() + m_end, m_capacity - m_end, static_cast<int64_t>(m_start + m_end));
        if (got < 0)
            m_failed = true;
        // At the file's end m_failed stays false and the short run remains readable.
        if (got <= 0)
            return false;
        m_end += static_cast<size_t>(got);
    }
    return true;
}

bool CompressedInput::RestIsZero()
{
    while (Fill()) {
        for (size_t i = 0; i < Avail(); ++i) {
            if (Data()[i]) {
                Consume(i);
                return false;
            }
        }
        Consume(Avail());
    }
    return !m_failed;
}
