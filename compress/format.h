// Which compressed format a file holds, decided from its first bytes alone,
// and what follows from the format for the rest of the program.
#pragma once

#include <cstdint>

enum class Compression : uint8_t { None, Gzip, Zlib, Zstd, Xz, Bzip2 };

// How many bytes at the start of a file detection reads, at most.
constexpr int kDetectPrefix = 64 * 1024;

// The format of the file open as fd (read with pread; its offset stays), or
// None for a plain file. A format is taken only when the file begins with its
// magic, its whole header is valid and its decoder takes the first bytes
// without an error: the stream ends in them, or gives text, or the file goes
// on past what detection reads. A zlib stream, whose two-byte header a text
// can begin with ("x^"), must end in them or the file go on past them. So a
// text that begins "BZh9" or "x^" stays a text. Costs one read of at most
// kDetectPrefix bytes and decoding them.
Compression DetectCompression(int fd);

// The format's name as its tools call it ("gzip", "zlib", "zstd", "xz",
// "bzip2"), or "" for None.
const char* CompressionName(Compression format);

// A compressed file is read once: what another program adds to it is not
// followed, since the text of a growing compressed file is not its old text
// plus the new bytes.
inline bool FollowsGrowth(Compression format) { return format == Compression::None; }
