// One decoder per format behind one interface: the pass runs one from the
// start of the file and records its restart points; a reader runs one from a
// checkpoint. Either way a decoder goes on across members, frames, blocks and
// streams until the file ends, and reads its input with pread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "compress/checkpoints.h"
#include "compress/format.h"
#include "compress/input.h"

enum class DecodeStatus {
    More,       // the text goes on
    End,        // the text ended with the file, whole
    Corrupt,    // the compressed data is wrong at fault
    Truncated,  // the file ends at fault, inside the compressed data
    ReadError,  // reading the file failed
    NoMemory,
};

struct Decoded {
    size_t size = 0;  // bytes of text given
    DecodeStatus status = DecodeStatus::More;
    uint64_t fault = 0;  // the file offset where the fault was found
};

// d, stopped by status at file offset fault.
inline Decoded Stopped(Decoded d, DecodeStatus status, uint64_t fault)
{
    d.status = status;
    d.fault = fault;
    return d;
}

// d, stopped where input has no more bytes inside the compressed data.
inline Decoded OutOfInput(Decoded d, const CompressedInput& input)
{
    return Stopped(d, input.Failed() ? DecodeStatus::ReadError : DecodeStatus::Truncated, input.Offset());
}

class Decoder {
public:
    virtual ~Decoder() = default;
    // Decoding goes on from point (the pass starts from the default point,
    // the start of the file). The checkpoint's table gives its window.
    virtual void Start(const Checkpoint& point) = 0;
    // Up to cap bytes of text into out: all of them, unless the text ends or
    // a fault stops it first (then status says which).
    virtual Decoded Decode(uint8_t* out, size_t cap) = 0;
};

// A decoder for the one pass over the file open as fd: it records a
// checkpoint at every restart point that recorder finds due, and checks what
// the format lets it check.
std::unique_ptr<Decoder> MakePassDecoder(Compression format, int fd, CheckpointRecorder& recorder);
// A decoder that reads the text of table's file from its checkpoints. For
// deflate the fast one, unless safe asks for the one the pass used (which
// gives exactly the text the pass gave, also where the data is corrupt).
std::unique_ptr<Decoder> MakeReadDecoder(const CheckpointTable& table, int fd, bool safe = false);
