// The places from which the text of a compressed file can be decompressed
// again without starting at its beginning, recorded by the one pass
// (compress/decompress_pass.h) and read by every reader
// (compress/compressed_reader.h).
//
// Layout. One Checkpoint of 32 bytes for every span of text (4 MiB unless
// the pass is told otherwise), in the order of the text, each at the first
// restart point the format offers once a span has passed:
//   gzip, zlib  the end of a deflate block: the byte the next block begins
//               in, the bits of the byte before it still to decode, and the
//               32 KiB of text before it (the window back-references reach);
//   zstd        the start of a frame (frames are independent);
//   xz          the start of a block's header (blocks are independent), with
//               the check type of its stream;
//   bzip2       the bit where a block's magic begins (blocks are independent
//               once shifted into a stream of their own), with the stream's
//               block size.
// The windows lie one after another in one byte array, each deflated when
// that makes it smaller (a log's window takes about 8 KiB). So a 1 GB log
// costs about 220 checkpoints and 1.8 MB (0.2 %); even text that does not
// compress stays under 1 % of its size (32 KiB a 4 MiB span).
//
// Where a format leaves long stretches with no restart point (one zstd
// frame or one xz block for the whole file), the text more than
// kCacheAfter past the last checkpoint is kept in a cache file instead
// (compress/cache_file.h): the table then lists the runs of text the cache
// holds, and where in the cache each lies. The cache file has no name (or
// lost it as soon as it was made) and goes when the table goes.
//
// Costs. Finding the checkpoint at or before an offset, or the cache run
// that holds it: binary search, O(log n). Reading a window: one inflate of
// about 8 KiB. The table is immutable once the pass has made it and is
// shared read-only (std::shared_ptr<const CheckpointTable>) by every reader
// on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "compress/format.h"

constexpr uint64_t kCheckpointSpan = 4 << 20;  // text between checkpoints, at least
constexpr uint64_t kCacheAfter = 32 << 20;     // text past a checkpoint that decoding from it may cost
constexpr size_t kWindowSize = 32768;          // the deflate window

struct Checkpoint {
    uint64_t out = 0;         // the text offset decoding from here gives first
    uint64_t in = 0;          // the file offset of the first byte to decode
    uint32_t window = 0;      // deflate: where its window lies in the window bytes
    uint32_t windowStored = 0;  // deflate: bytes it takes there (fewer than windowSize when deflated)
    uint16_t windowSize = 0;  // deflate: bytes of text in the window (up to 32768)
    uint8_t bits = 0;         // deflate: bits of byte in - 1 still to decode; bzip2: the bit in byte in
    uint8_t partial = 0;      // deflate: those bits, in the low bits
    uint8_t info = 0;         // xz: the stream's check type; bzip2: its block size (1-9)
};

// A run of text held in the cache file.
struct CacheRun {
    uint64_t out = 0;     // the text offset of its first byte
    uint64_t length = 0;
    uint64_t file = 0;    // where that byte lies in the cache file
};

class CheckpointTable {
public:
    CheckpointTable(Compression format, uint64_t size, std::vector<Checkpoint> points,
                    std::vector<uint8_t> windows, std::vector<CacheRun> runs, int cacheFd);
    ~CheckpointTable();
    CheckpointTable(const CheckpointTable&) = delete;
    CheckpointTable& operator=(const CheckpointTable&) = delete;

    Compression Format() const { return m_format; }
    // Bytes of text the pass gave (up to a fault, if it met one).
    uint64_t Size() const { return m_size; }

    size_t Count() const { return m_points.size(); }
    const Checkpoint& At(size_t i) const { return m_points[i]; }
    // The last checkpoint at or before text offset out (0 when none is).
    size_t Before(uint64_t out) const;
    // The checkpoint's window into out (kWindowSize bytes); its size, or -1
    // when it cannot be inflated (no memory).
    int Window(const Checkpoint& point, uint8_t* out) const;

    // The cache run that holds text offset out, or nullptr.
    const CacheRun* CachedAt(uint64_t out) const;
    // The text offset where the first cache run after out begins (Size() when none does).
    uint64_t NextCached(uint64_t out) const;
    // The cache file's descriptor (-1 without one), read with pread.
    int CacheFd() const { return m_cacheFd; }
    uint64_t CachedBytes() const;

    // Memory the table holds: checkpoints, windows and runs.
    size_t MemoryBytes() const;

private:
    const Compression m_format;
    const uint64_t m_size;
    const std::vector<Checkpoint> m_points;
    const std::vector<uint8_t> m_windows;
    const std::vector<CacheRun> m_runs;
    const int m_cacheFd;
};

// What the pass collects for the table, on the thread that decodes.
class CheckpointRecorder {
public:
    explicit CheckpointRecorder(uint64_t span) : m_span(span) {}

    // Whether a restart point at text offset out is to become a checkpoint.
    bool Due(uint64_t out) const { return m_points.empty() || out - m_points.back().out >= m_span; }
    // Adds point, with the windowSize bytes of text before it for deflate.
    // False when there is no memory for it (the table then does without).
    bool Add(Checkpoint point, const uint8_t* window = nullptr, size_t windowSize = 0);

    size_t Count() const { return m_points.size(); }
    uint64_t OutAt(size_t i) const { return m_points[i].out; }
    // The text offset of the last checkpoint (0 before the first).
    uint64_t LastOut() const { return m_points.empty() ? 0 : m_points.back().out; }

    std::shared_ptr<const CheckpointTable> Finish(Compression format, uint64_t size, std::vector<CacheRun> runs,
                                                  int cacheFd);

private:
    const uint64_t m_span;
    std::vector<Checkpoint> m_points;
    std::vector<uint8_t> m_windows;
};
