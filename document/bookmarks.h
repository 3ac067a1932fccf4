// The bookmarked lines of one file: line numbers as the user counts them
// (0-based, 64-bit), kept sorted in blocks of up to kBlockMarks. A block holds
// its first and last line and the distance of each later line from the one
// before as an unsigned LEB128 number (1 byte below 128, 2 below 16 384, 3
// below 2 097 152). With the blocks themselves, 1 M bookmarks hold 1.5 bytes
// each when they lie close together and 2.5 when they are spread over a
// billion lines (bench/bookmarks measures it). A lookup finds its
// block by binary search on the first lines and then reads at most one
// block: set, clear, next and previous cost O(log n + kBlockMarks). Adding
// after the last bookmark (marks set in order, a saved set read back) goes
// straight to the end of the last block.
//
// What the file does to its bookmarks: growing changes nothing; cut at line
// n, Truncate(n) drops the bookmarks at n and past it; read anew from its
// start, Clear() drops them all unless the file is known to be the same
// (then Truncate to its new line count).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <vector>

class CBookmarks {
public:
    static constexpr uint32_t kBlockMarks = 128;

    bool IsSet(int64_t line) const;
    // Whether the line's mark changed; a negative line is never bookmarked.
    bool Set(int64_t line);
    bool Clear(int64_t line);
    // Sets the mark when it is not set, clears it when it is; whether it is set now.
    bool Toggle(int64_t line);

    // The first bookmark after line, the last one before it.
    std::optional<int64_t> Next(int64_t line) const;
    std::optional<int64_t> Previous(int64_t line) const;

    int64_t Count() const { return m_nCount; }
    bool IsEmpty() const { return m_nCount == 0; }
    // Drops the bookmarks at lines and past it; whether there were any.
    bool Truncate(int64_t lines);
    void Clear();

    // The bookmarks in increasing order; valid until the set changes.
    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = int64_t;
        using difference_type = std::ptrdiff_t;
        using pointer = const int64_t*;
        using reference = int64_t;

        int64_t operator*() const { return m_nLine; }
        Iterator& operator++();
        bool operator==(const Iterator& o) const { return m_nBlock == o.m_nBlock && m_nIndex == o.m_nIndex; }

    private:
        friend class CBookmarks;
        Iterator(const CBookmarks* marks, size_t block);
        const CBookmarks* m_pMarks;
        size_t m_nBlock;
        uint32_t m_nIndex = 0;  // within the block
        size_t m_nByte = 0;     // where the next distance begins
        int64_t m_nLine = 0;
    };
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, m_aBlocks.size()); }
    // The first bookmark at line or after it.
    Iterator From(int64_t line) const;

private:
    struct Block {
        int64_t first = 0;
        int64_t last = 0;
        uint32_t count = 0;
        std::vector<uint8_t> gaps;  // count - 1 distances, LEB128
    };
    // The lines of a block, decoded into out (kBlockMarks + 1 of them at most).
    static uint32_t Decode(const Block& block, int64_t* out);
    static void Encode(Block& block, const int64_t* lines, uint32_t count);
    // The last block whose first line is at or before line; npos when none is.
    size_t BlockAtOrBefore(int64_t line) const;
    void AppendAtEnd(int64_t line);

    std::vector<Block> m_aBlocks;
    int64_t m_nCount = 0;
};
