// The rows of the index build as they are handed over: in batches, each
// holding the low 32 bits of its rows' starts and where among them a 4 GiB
// step of the file begins, so that a row costs 4 bytes on its way too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CFileReader;

// Rows that follow the ones handed over before, in order.
struct IndexBatch {
    int generation = 0;
    // The low 32 bits of each row's start: the index entries after the ones so far.
    std::vector<uint32_t> rows;
    // Positions in rows where a 4 GiB step of the file begins.
    std::vector<int> highStarts;
    // Positions in rows of the rows that continue the line above.
    std::vector<int> continuations;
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
// the first batch once it holds firstRows, every later one laterRows. The
// rows start past the file's first 4 GiB step only where a row says so.
class BatchRows {
public:
    // post gets every full batch, and the last; it returns false to stop.
    BatchRows(int generation, int firstRows, int laterRows, std::function<bool(IndexBatch&)> post);

    // A row that starts at end, after a line end; false once the build is to stop.
    bool Line(int64_t end);
    // A cut inside a line: the row that starts at end continues it.
    bool Piece(int64_t end);
    // Rows after line ends, from the low 32 bits of their starts, which all
    // lie less than 4 GiB past base and at or past the rows so far.
    bool Starts(int64_t base, const uint32_t* low, size_t n);
    // Hands on the rows collected so far at once, when there are any.
    bool Flush();
    // Hands on the last batch, which says how the build ended.
    void Finish(IndexBatch::End end, int64_t indexedEnd, bool readError);

private:
    void Add(int64_t offset);
    bool Full();

    const int m_generation;
    size_t m_limit;
    const size_t m_later;
    std::function<bool(IndexBatch&)> m_post;  // false: stop
    IndexBatch m_batch;
    uint64_t m_step = 0;  // the 4 GiB step of the last row added
};
