// Where a file's line-end bytes lie, found by several threads at once: the
// file is split into pieces, each thread reads whole pieces through its own
// buffer, and the pieces come back to the caller in file order. Only the
// byte offsets are found here; what a line's text is, and where a long one
// is cut, the index builder decides from them.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "document/index_batch.h"

class CFileReader;

// One piece of the file as read: the line-end bytes in [begin, end).
struct LineEndPiece {
    int64_t begin = 0;
    // Where the bytes read end: the piece's end, or less where the file ended
    // (it was cut meanwhile) or a read failed; no piece after it is taken.
    int64_t end = 0;
    int error = 0;  // errno of the read that failed at end
    // For each line-end byte, the low 32 bits of the offset just past it:
    // the index entry of the row that starts there.
    std::span<const uint32_t> starts;
    // The positions in starts of the line ends whose line began after an
    // earlier line end of this piece and holds more than kMaxLineText bytes
    // before its line-end byte; the first line end's line began before.
    std::span<const uint32_t> longLines;
    // What the work on the reading thread made of the piece.
    PieceRows rows;
};

// Work done on the thread that read a piece, before it goes back: thread is
// that thread's number (0 .. threads - 1), reader its reader, and the bytes
// at buf its read buffer, free again.
using PieceWork = std::function<void(LineEndPiece& piece, CFileReader& reader, char* buf, size_t bytes, int thread)>;

// Finds the bytes eol in [0, size) of the text reader reads (each thread
// through a clone of its own) in pieces of pieceBytes on threads threads
// (one: the calling thread itself, with reader), does work (where there is
// one) on each piece on the thread that read it, and hands each piece to
// take on the calling thread in file order; take returns false to stop. A
// piece per thread and one more are held at once, in memory taken before
// the threads start (they allocate nothing but what work does, with room
// in each piece's rows for a block every kBlockEntries bytes and a
// continuation every kMaxLineText / 2): false when there was none, and then
// no piece was read.
bool FindLineEnds(CFileReader& reader, int64_t size, char eol, int64_t pieceBytes, int threads,
                  const std::function<bool(const LineEndPiece&)>& take, const PieceWork& work = {});
