// The match list's entries, 4 bytes each, in chunks of 64 Ki entries that
// never move: the list grows without the copies and the room to spare of
// one block that doubles, and a chunk's pages not yet written take no
// memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CMatchRows {
public:
    size_t size() const { return m_nSize; }
    bool empty() const { return m_nSize == 0; }
    uint32_t operator[](size_t i) const { return m_aChunks[i >> kShift][i & kMask]; }

    void Append(const uint32_t* first, const uint32_t* last)
    {
        for (; first != last; ++first) {
            if ((m_nSize & kMask) == 0 && (m_nSize >> kShift) == m_aChunks.size())
                m_aChunks.push_back(std::make_unique_for_overwrite<uint32_t[]>(kChunk));
            m_aChunks[m_nSize >> kShift][m_nSize & kMask] = *first;
            ++m_nSize;
        }
    }
    // Keeps the first n entries; the chunks past them go.
    void Truncate(size_t n)
    {
        if (n >= m_nSize)
            return;
        m_nSize = n;
        m_aChunks.resize((n + kMask) >> kShift);
    }
    void Clear() { Truncate(0); }
    std::vector<uint32_t> Copy() const
    {
        std::vector<uint32_t> out;
        out.reserve(m_nSize);
        for (size_t i = 0; i < m_nSize; ++i)
            out.push_back((*this)[i]);
        return out;
    }

private:
    static constexpr int kShift = 16;
    static constexpr size_t kChunk = size_t{1} << kShift;
    static constexpr size_t kMask = kChunk - 1;

    std::vector<std::unique_ptr<uint32_t[]>> m_aChunks;
    size_t m_nSize = 0;
};
