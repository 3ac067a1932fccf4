#include "document/row_map.h"

#include <atomic>
#include <bit>

namespace {

constexpr uint64_t kLowBits = 0x1111111111111111ull;  // the lowest bit of each 4

// How many of the first n (at most 16) 4-bit fields of word hold file.
int CountFile(uint64_t word, int file, int n)
{
    const uint64_t x = word ^ (kLowBits * static_cast<uint64_t>(file));
    uint64_t equal = ~(x | x >> 1 | x >> 2 | x >> 3) & kLowBits;
    if (n < 16)
        equal &= (uint64_t(1) << (4 * n)) - 1;
    return std::popcount(equal);
}

}  // namespace

void CRowMap::Add(int file)
{
    const int i = m_nRows % kChunkRows;
    if (i == 0) {
        m_chunks.push_back(std::make_shared<Chunk>());
        m_chunks.back()->before.assign(static_cast<size_t>(kChunkRows / kBlockRows) * m_nFiles, 0);
    } else if (m_chunks.back().use_count() > 1) {
        // A copy still reads this chunk: it keeps the rows it has.
        m_chunks.back() = std::make_shared<Chunk>(*m_chunks.back());
    } else {
        // The copies that held it are gone: their reads came before this write.
        std::atomic_thread_fence(std::memory_order_acquire);
    }
    Chunk& chunk = *m_chunks.back();
    if (i % kBlockRows == 0)
        for (int f = 0; f < m_nFiles; ++f)
            chunk.before[static_cast<size_t>(i / kBlockRows) * m_nFiles + f] = static_cast<uint32_t>(m_fileRows[f]);
    chunk.files[i / 16] |= static_cast<uint64_t>(file) << (i % 16 * 4);
    ++m_fileRows[file];
    ++m_nRows;
}

MergedRow CRowMap::At(Row row) const
{
    const Chunk& chunk = *m_chunks[row.Get() / kChunkRows];
    const int i = row.Get() % kChunkRows;
    const uint64_t word = chunk.files[i / 16];
    const int file = static_cast<int>(word >> (i % 16 * 4) & 15);
    const int block = i / kBlockRows;
    int n = static_cast<int>(chunk.before[static_cast<size_t>(block) * m_nFiles + file]);
    for (int w = block * kBlockRows / 16; w < i / 16; ++w)
        n += CountFile(chunk.files[w], file, 16);
    n += CountFile(word, file, i % 16);
    return {file, Row(n)};
}

size_t CRowMap::MemoryBytes() const
{
    size_t bytes = m_fileRows.capacity() * sizeof(int);
    for (const std::shared_ptr<Chunk>& chunk : m_chunks)
        bytes += sizeof(Chunk) + chunk->before.capacity() * sizeof(uint32_t);
    return bytes;
}
