// The one pass over a compressed file: it decompresses the whole file once,
// in order, hands the text to a sink in chunks of a MiB, and records the
// checkpoints (compress/checkpoints.h) from which readers decompress again
// (compress/compressed_reader.h). Text that no checkpoint lies near enough
// to goes to a cache file (compress/cache_file.h).
//
// The pass decodes on a thread of its own, a few chunks ahead of the sink,
// which runs on the caller's thread (on one core, or with decodeAhead off,
// both run on the caller's thread). It stops between chunks when cancel is
// set or the sink returns false. A corrupt or truncated file gives the text
// up to the fault, then the fault; whatever the file holds, memory stays
// bounded: a few chunks, the decoder's own state, and the checkpoints.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "compress/checkpoints.h"
#include "compress/format.h"

struct PassOptions {
    uint64_t span = kCheckpointSpan;        // text between checkpoints, at least
    uint64_t cacheAfter = kCacheAfter;      // text past a checkpoint beyond which the cache keeps it (>= chunk)
    size_t chunk = 1 << 20;                 // the sink's chunks
    bool decodeAhead = true;                // decode on a thread of its own where there are two cores
    std::string cacheDir;                   // empty: DefaultCacheDir()
};

enum class PassStatus { Complete, Corrupt, Truncated, Cancelled, ReadError, NoMemory };

struct PassResult {
    // The checkpoints of the text the sink was given; its Size() is that text's.
    std::shared_ptr<const CheckpointTable> table;
    PassStatus status = PassStatus::Complete;
    uint64_t fault = 0;  // Corrupt, Truncated: the file offset where the fault was found
};

// What to tell the user about result: "圧縮ファイルが途中で壊れています (オフセット N)",
// "圧縮ファイルが途中で終わっています (オフセット N)", "read error" or
// "メモリが足りません"; empty for a complete or cancelled pass.
std::string PassMessage(const PassResult& result);

// Takes the next chunk of text (never empty); false stops the pass. It runs
// on the caller's thread and must not throw.
using ChunkSink = std::function<bool(const char* text, size_t size)>;

// Decompresses the file open as fd (read with pread from its start), of the
// format detection found.
PassResult DecompressPass(int fd, Compression format, const ChunkSink& sink,
                          const std::atomic<bool>* cancel = nullptr, const PassOptions& options = {});
