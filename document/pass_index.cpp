// A compressed file's index, built on the builder's thread as the one pass
// decompresses the file: the pass's chunks go through the one pass's rule
// of rows (document/row_feed.h), so the index is the one a plain file of
// the same text gets.
//
// Until the pass ends, only its first chunk can be read (the caller holds
// it, CTextHead), so only that chunk's rows are handed over at once; the
// rest wait in one batch, in the index's blocks (about a byte a row), and
// come with the last, which brings the reader of the whole text.
#include <unistd.h>

#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "document/compressed_source.h"
#include "document/index_builder.h"
#include "document/line_text.h"
#include "document/page_mapping.h"
#include "document/row_feed.h"

namespace {

constexpr size_t kHeldBatches = 2;
constexpr int kChunksPerProgress = 8;
// What the rows' blocks are written into, a mapping at a time.
constexpr size_t kArenaBytes = 4 << 20;

// The rows on their way to the batch, with the lines among them counted.
struct CountedRows {
    BatchRows& rows;
    int lines = 0;
    bool Line(int64_t end)
    {
        ++lines;
        return rows.Line(end);
    }
    bool Piece(int64_t end) { return rows.Piece(end); }
};

}  // namespace

bool CIndexBuilder::StartPass(PassIndexRequest request)
{
    const bool started = StartThread([this, request](int generation) { RunPass(request, generation); });
    if (!started && request.fd >= 0)
        ::close(request.fd);
    return started;
}

void CIndexBuilder::RunPass(PassIndexRequest request, int generation)
{
    auto stale = [&] { return !m_handOver.IsCurrent(generation); };
    ViewedFile viewed;
    // The rows' blocks, in memory the index keeps once it takes them.
    std::optional<CBlockArena> arena;
    try {
        arena.emplace(std::make_shared<CBlockStore>(), kArenaBytes);
    } catch (const std::bad_alloc&) {
        ::close(request.fd);
        PutNoMemory(generation);
        return;
    }
    // Only the first chunk's rows and the last batch go through it.
    BatchRows rows(generation, INT_MAX, INT_MAX, *arena, [&](IndexBatch& batch) {
        if (batch.end == IndexBatch::End::Done) {
            batch.text = std::move(viewed.reader);
            batch.fault = viewed.message;
        }
        m_handOver.Put(generation, std::move(batch), kHeldBatches);
        return !stale();
    });
    CountedRows counted{rows};
    const PageMapping buf(kLineBuffer + request.options.chunk);
    if (!buf.Data()) {
        ::close(request.fd);
        PutNoMemory(generation);
        return;
    }
    CRowFeed feed(counted, buf.Data(), 0, request.eol, request.encoding);
    feed.Decide(request.eol, request.encoding, static_cast<size_t>(request.start));
    bool noMemory = false;
    int chunks = 0;
    viewed = ViewFd(request.fd, [&](const char* p, size_t n) {
        if (stale())
            return false;
        try {
            std::memcpy(feed.Room(), p, n);
            if (!feed.Take(n))
                return false;
        } catch (const std::bad_alloc&) {
            noMemory = true;
            return false;
        }
        if (++chunks == 1) {
            counted.lines = 0;
            return rows.Flush();
        }
        if (chunks % kChunksPerProgress == 0) {
            IndexBatch progress;
            progress.generation = generation;
            progress.heldLines = counted.lines;
            m_handOver.Put(generation, std::move(progress), kHeldBatches);
        }
        return !stale();
    }, nullptr, request.options);
    // A row without room for its block stops the pass as no memory does.
    if (noMemory || rows.NoRoom()) {
        PutNoMemory(generation);
        return;
    }
    if (viewed.cancelled || stale())
        return;
    try {
        if (feed.Finish())
            rows.Finish(IndexBatch::End::Done, feed.End(), false);
        else if (rows.NoRoom())
            PutNoMemory(generation);
    } catch (const std::bad_alloc&) {
        PutNoMemory(generation);
    }
}
