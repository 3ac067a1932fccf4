// The compressed bytes of a file, read forward from any offset in blocks with
// pread, so that a decoder never moves the descriptor's offset and several
// decoders may share one descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class CompressedInput {
public:
    // capacity: the most bytes Need can make available at once.
    CompressedInput(int fd, size_t capacity);

    // Reading goes on from file offset offset; what was buffered is dropped.
    void Seek(uint64_t offset);
    // Makes at least one byte available; false at the end of the file or
    // after a read error (Failed()).
    bool Fill() { return m_end > m_at || Load(1); }
    // Makes at least n (<= capacity) bytes available in one run; false when
    // the file ends first or a read fails.
    bool Need(size_t n) { return m_end - m_at >= n || Load(n); }
    const uint8_t* Data() const { return m_buf.get() + m_at; }
    size_t Avail() const { return m_end - m_at; }
    void Consume(size_t n) { m_at += n; }
    // The file offset of Data().
    uint64_t Offset() const { return m_start + m_at; }
    bool Failed() const { return m_failed; }
    // Whether every byte from Data() to the end of the file is zero. Reads
    // the rest of the file.
    bool RestIsZero();

private:
    bool Load(size_t n);

    const int m_fd;
    const size_t m_capacity;
    std::unique_ptr<uint8_t[]> m_buf;
    uint64_t m_start = 0;  // the file offset of m_buf[0]
    size_t m_at = 0;
    size_t m_end = 0;
    bool m_failed = false;
};
