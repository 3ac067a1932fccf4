// Reads the text of a compressed file at any offset, from the checkpoints
// the pass recorded (compress/checkpoints.h).
//
// Each reader (the line reader, a search, the match list's worker) has its
// own decoder and its own ring of the last 8 MiB of text it decompressed;
// the table is shared read-only, so readers on different threads need no
// lock. A read that the ring holds costs a copy. A read just past what the
// ring holds continues the decoder where it stopped, so reading forward
// decompresses every byte once. Any other read restarts at the last
// checkpoint before it and keeps everything from there in the ring: a
// random read costs up to one span (4 MiB) of decompression, and a backward
// scan in steps of at most 4 MiB decompresses each span once (a stretch
// between checkpoints longer than the ring, such as an xz block of 24 MiB,
// about twice). Text the cache file holds is read from it with pread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "compress/checkpoints.h"

class Decoder;

class CompressedReader {
public:
    // fd: a descriptor of the file the pass read, read with pread only (so
    // it may be shared; its offset stays); the caller closes it.
    CompressedReader(std::shared_ptr<const CheckpointTable> table, int fd);
    ~CompressedReader();
    CompressedReader(const CompressedReader&) = delete;
    CompressedReader& operator=(const CompressedReader&) = delete;

    // Up to n bytes of text from text offset offset into out: all of them
    // but where the text ends; -1 when the file can no longer be read or
    // decoded (it was changed since the pass, or memory ran out).
    int64_t Read(char* out, uint64_t offset, size_t n);
    // The text's size.
    uint64_t Size() const { return m_table->Size(); }

private:
    // Makes the ring hold text [at, at + n), n at most a quarter of the ring.
    bool Decompress(uint64_t at, size_t n);
    bool Restart(size_t checkpoint);
    void CopyOut(char* out, uint64_t at, size_t n) const;

    const std::shared_ptr<const CheckpointTable> m_table;
    const int m_fd;
    std::unique_ptr<Decoder> m_decoder;
    bool m_safe = false;  // the decoder is the one that gives exactly what the pass gave
    std::unique_ptr<uint8_t[]> m_ring;  // text offset t at m_ring[t % kRing]
    uint64_t m_held = 0;  // the ring holds text [m_held, m_end)
    uint64_t m_end = 0;
    bool m_going = false;  // the decoder stands at m_end
};
