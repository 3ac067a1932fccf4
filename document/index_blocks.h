// The blocks the line index keeps its entries in. A block holds up to
// kBlockEntries entries that follow each other: the first one's offset in 64
// bits (kept beside the block, in the index's table of blocks) and, for each
// entry after it, its difference from the entry before in 1 or 2 bytes. The
// largest value of a width is an escape: that difference is kept whole, in
// 8 bytes after the others, in the order of the entries. A block is written
// once, by one thread, and never changes nor moves after; the threads of a
// build write theirs into memory of their own, which the index then keeps.
//
// A block's bytes: its width (1 or 2), its escapes, its entries (2 bytes),
// the differences, the escaped differences.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "document/page_mapping.h"

constexpr int kBlockEntries = 256;
constexpr int kBlockHeader = 4;  // a block's bytes before its differences

// A block and where its entries lie: first is the number of its first entry
// (in the index, or among the rows of a batch), base that entry's offset.
struct IndexBlock {
    int64_t first = 0;
    int64_t base = 0;
    const uint8_t* data = nullptr;
};

// Memory for blocks that stays where it is for as long as the store lives:
// the index and every slice reading it hold the stores of its blocks.
class CBlockStore {
public:
    // Room for bytes bytes; nullptr when there is none. Any thread may ask.
    uint8_t* Map(size_t bytes);

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<PageMapping>> m_aMaps;
};

// Where one thread writes its blocks: runs of a store's memory, taken a
// mapping at a time, so that a block costs the thread no lock.
class CBlockArena {
public:
    CBlockArena(std::shared_ptr<CBlockStore> store, size_t mapBytes);

    // Room for n bytes; nullptr when there is none.
    uint8_t* Take(size_t n);
    // Starts a fresh mapping at once; false when there is none.
    bool Refill();
    const std::shared_ptr<CBlockStore>& Store() const { return m_store; }

private:
    std::shared_ptr<CBlockStore> m_store;
    size_t m_nMapBytes;
    uint8_t* m_p = nullptr;
    size_t m_nLeft = 0;
};

// The block of the n entries at entries (1 <= n <= kBlockEntries, none below
// the one before), written into arena; nullptr when there was no room.
const uint8_t* EncodeBlock(const int64_t* entries, int n, CBlockArena& arena);

// The same for the entries whose low 32 bits low holds, the first of which
// is first: each entry lies less than 2 GiB past the one before (as within
// a piece of the build).
const uint8_t* EncodeBlock(int64_t first, const uint32_t* low, int n, CBlockArena& arena);

// The entries of a block.
inline int BlockEntries(const uint8_t* data) { return data[2] | data[3] << 8; }
// All entries of the block at base, into out (room for BlockEntries).
void DecodeBlock(const uint8_t* data, int64_t base, int64_t* out);

// A place in one block: entry k and its offset, so that the entries around it
// cost a difference each to reach.
struct BlockPlace {
    const uint8_t* data = nullptr;
    int64_t first = 0;  // the number of the block's first entry
    int64_t base = 0;
    int entries = 0;
    int k = 0;          // the entry the place is at
    int64_t offset = 0;  // its offset
    int escapes = 0;    // escaped differences before it

    void Enter(const IndexBlock& block);
    // To entry k of the block (0 <= k < entries).
    void MoveTo(int to)
    {
        // The next or the previous entry of a block of narrow differences
        // is a byte away (escapes take the longer way).
        if (data[0] == 1 && to == k + 1 && data[kBlockHeader + k] != 0xff) {
            offset += data[kBlockHeader + k];
            k = to;
        } else if (data[0] == 1 && to == k - 1 && data[kBlockHeader + to] != 0xff) {
            offset -= data[kBlockHeader + to];
            k = to;
        } else if (to != k) {
            Move(to);
        }
    }
    // To the last entry from the one it is at on whose offset is at or
    // before offset (none past the block's end).
    void MoveToLastAtOrBefore(int64_t offset);

private:
    void Move(int to);
};

// Entries into blocks as they come: every kBlockEntries of them become a
// block, and the rest one more when the writer is flushed.
class CBlockWriter {
public:
    // blocks gets the blocks written, numbered from first.
    CBlockWriter(CBlockArena& arena, std::vector<IndexBlock>& blocks, int64_t first = 0)
        : m_arena(arena), m_blocks(blocks), m_nNext(first)
    {
    }

    // An entry more; false when there was no room for its block.
    bool Add(int64_t offset)
    {
        m_aEntries[m_nHeld++] = offset;
        return m_nHeld < kBlockEntries || Flush();
    }
    // n entries more, from the low 32 bits of their offsets, which lie less
    // than 4 GiB past base and each less than 2 GiB past the one before:
    // whole blocks of them go straight from low into their blocks.
    bool AddLow(int64_t base, const uint32_t* low, size_t n);
    // The entries held become a block; false when there was no room.
    bool Flush();
    // Entries so far, blocks and held.
    int64_t Entries() const { return m_nNext + m_nHeld; }
    // The next entry written is entry first (once the entries held are flushed).
    void Restart(int64_t first) { m_nNext = first; }

private:
    CBlockArena& m_arena;
    std::vector<IndexBlock>& m_blocks;
    int64_t m_nNext;  // the number of the first entry held
    int m_nHeld = 0;
    int64_t m_aEntries[kBlockEntries];
};
