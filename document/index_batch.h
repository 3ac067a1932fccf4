// The rows of the index build as they are handed over: in batches of whole
// blocks (document/index_blocks.h), written by the threads that read the
// pieces of the file, or by the builder's own thread for the rows where a
// piece meets the next; the index takes the blocks over as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/index_blocks.h"

class CFileReader;

// The rows of one piece of the file, as the thread that read it wrote them:
// its blocks, numbered from the piece's first row.
struct PieceRows {
    std::vector<IndexBlock> blocks;
    // The rows (among the piece's) that continue the line above.
    std::vector<int> continuations;
    int64_t rows = 0;
    int64_t last = 0;        // the last row's start, with rows
    bool noMemory = false;   // no room for a block: the rows are not whole
};

// Rows that follow the ones handed over before, in order.
struct IndexBatch {
    int generation = 0;
    int64_t rows = 0;
    // The blocks of the rows' starts, numbered from the first row of the
    // batch: the index entries after the ones so far.
    std::vector<IndexBlock> blocks;
    // The rows (among the batch's) that continue the line above.
    std::vector<int> continuations;
    // Where the blocks lie.
    std::shared_ptr<CBlockStore> store;
    enum class End {
        More,    // more batches follow
        Done,    // the last batch: indexedEnd is where the index ends
        NoRoom,  // no memory for the pieces, and no row found: one pass needs less
        NoMemory,
    };
    End end = End::More;
    int64_t indexedEnd = 0;
    bool readError = false;  // a read failed where the index ends (with Done)
    // A compressed file's pass hands the rows of its first chunk at once and
    // the rest with its last batch, since only then can the text be read
    // anywhere: meanwhile a batch without rows tells how many lines the rows
    // held back hold; the last one brings the text's reader and, where the
    // compressed data broke off, what to tell the user.
    int heldLines = 0;
    std::shared_ptr<CFileReader> text;
    std::string fault;
};

// Rows collected into batches, handed on once a batch holds enough of them:
// the first batch once it holds firstRows, every later one laterRows.
class BatchRows {
public:
    // post gets every full batch, and the last; it returns false to stop.
    // The rows added one at a time go into blocks in arena.
    BatchRows(int generation, int firstRows, int laterRows, CBlockArena& arena,
              std::function<bool(IndexBatch&)> post);

    // A row that starts at end, after a line end; false once the build is to
    // stop or there is no room for its block.
    bool Line(int64_t end);
    // A cut inside a line: the row that starts at end continues it.
    bool Piece(int64_t end);
    // The rows of a piece.
    bool Rows(const PieceRows& piece);
    // Hands on the rows collected so far at once, when there are any.
    bool Flush();
    // Hands on the last batch, which says how the build ended.
    void Finish(IndexBatch::End end, int64_t indexedEnd, bool readError);
    // A row added one at a time found no room.
    bool NoRoom() const { return m_bNoRoom; }

private:
    bool Full();
    // The rows added one at a time end their block.
    bool EndBlock();

    const int m_generation;
    size_t m_limit;
    const size_t m_later;
    std::function<bool(IndexBatch&)> m_post;  // false: stop
    const std::shared_ptr<CBlockStore> m_store;
    IndexBatch m_batch;
    CBlockWriter m_writer;
    bool m_bNoRoom = false;
};
