/*
 * Keeps a sorted set of line numbers in blocks that store distances instead of full numbers. A
 * query finds its block by binary search, decodes it into an array on the stack and searches
 * there; an edit changes that array and encodes it back. No block is ever empty and their ranges
 * never overlap, so a line past one block's last and before the next one's first is known to be
 * unmarked without decoding. The total count is kept in step by each edit.
 */
#include "document/bookmarks.h"

#include <algorithm>
#include <cstring>

#include "document/leb128.h"

namespace {

constexpr size_t kNone = SIZE_MAX;

}  // namespace

uint32_t CBookmarks::Decode(const Block& block, int64_t* out)
{
    out[0] = block.first;
    const uint8_t* p = block.gaps.data();
    const uint8_t* end = p + block.gaps.size();
    for (uint32_t i = 1; i < block.count; ++i) {
        // Each distance is added to the line before it: first 10 with distances 5 and 200 gives
        // 10, 15, 215.
        uint64_t gap = 0;
        GetLeb128(p, end, &gap);
        out[i] = out[i - 1] + static_cast<int64_t>(gap);
    }
    return block.count;
}

void CBookmarks::Encode(Block& block, const int64_t* lines, uint32_t count)
{
    // Needs at least one line, in strictly increasing order, as both ends are read from the array
    // and the differences are stored unsigned.
    block.first = lines[0];
    block.last = lines[count - 1];
    block.count = count;
    block.gaps.clear();
    for (uint32_t i = 1; i < count; ++i)
        PutLeb128(block.gaps, static_cast<uint64_t>(lines[i] - lines[i - 1]));
    block.gaps.shrink_to_fit();
}

size_t CBookmarks::BlockAtOrBefore(int64_t line) const
{
    auto after = std::upper_bound(m_aBlocks.begin(), m_aBlocks.end(), line,
                                  [](int64_t l, const Block& b) { return l < b.first; });
    return after == m_aBlocks.begin() ? kNone : static_cast<size_t>(after - m_aBlocks.begin()) - 1;
}

bool CBookmarks::IsSet(int64_t line) const
{
    const size_t i = BlockAtOrBefore(line);
    if (i == kNone || line > m_aBlocks[i].last)
        return false;
    int64_t lines[kBlockMarks + 1];
    const uint32_t n = Decode(m_aBlocks[i], lines);
    return std::binary_search(lines, lines + n, line);
}

// The line must lie past the last bookmark. Only the new distance is written, so nothing is
// decoded. A full block is left whole and a new one begun, so marks set in order fill their blocks
// completely.
void CBookmarks::AppendAtEnd(int64_t line)
{
    if (m_aBlocks.empty() || m_aBlocks.back().count == kBlockMarks) {
        m_aBlocks.push_back(Block{line, line, 1, {}});
    } else {
        Block& last = m_aBlocks.back();
        PutLeb128(last.gaps, static_cast<uint64_t>(line - last.last));
        last.last = line;
        if (++last.count == kBlockMarks)
            last.gaps.shrink_to_fit();  // full: nothing more comes into it at its end
    }
    ++m_nCount;
}

bool CBookmarks::Set(int64_t line)
{
    if (line < 0)
        return false;
    if (m_aBlocks.empty() || line > m_aBlocks.back().last) {
        AppendAtEnd(line);
        return true;
    }
    size_t i = BlockAtOrBefore(line);
    // Encode then lowers that block's first line to the new one, which keeps the blocks sorted.
    if (i == kNone)
        i = 0;  // before every bookmark: the first block takes it
    // The extra slot holds the 129th line for the moment between inserting into a full block and
    // splitting it.
    int64_t lines[kBlockMarks + 1];
    uint32_t n = Decode(m_aBlocks[i], lines);
    int64_t* at = std::lower_bound(lines, lines + n, line);
    if (at != lines + n && *at == line)
        return false;
    std::memmove(at + 1, at, static_cast<size_t>(lines + n - at) * sizeof *at);
    *at = line;
    ++n;
    if (n <= kBlockMarks) {
        Encode(m_aBlocks[i], lines, n);
    } else {
        // 129 lines split into 64 that stay in block i and 65 that go into a new block right
        // behind it, leaving room in both for later insertions.
        const uint32_t half = n / 2;
        Block upper;
        Encode(upper, lines + half, n - half);
        Encode(m_aBlocks[i], lines, half);
        m_aBlocks.insert(m_aBlocks.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(upper));
    }
    ++m_nCount;
    return true;
}

bool CBookmarks::Clear(int64_t line)
{
    const size_t i = BlockAtOrBefore(line);
    if (i == kNone || line > m_aBlocks[i].last)
        return false;
    int64_t lines[kBlockMarks + 1];
    uint32_t n = Decode(m_aBlocks[i], lines);
    int64_t* at = std::lower_bound(lines, lines + n, line);
    if (at == lines + n || *at != line)
        return false;
    std::memmove(at, at + 1, static_cast<size_t>(lines + n - at - 1) * sizeof *at);
    // An emptied block must go: Encode cannot store zero lines, and the searches count on a first
    // line in each block.
    if (--n == 0)
        m_aBlocks.erase(m_aBlocks.begin() + static_cast<std::ptrdiff_t>(i));
    else
        Encode(m_aBlocks[i], lines, n);
    --m_nCount;
    return true;
}

bool CBookmarks::Toggle(int64_t line)
{
    // A negative line falls through both calls and returns false.
    if (Clear(line))
        return false;
    return Set(line);
}

std::optional<int64_t> CBookmarks::Next(int64_t line) const
{
    const size_t i = BlockAtOrBefore(line);
    // The strict comparison guarantees a later line in this block, so the upper_bound result can
    // be dereferenced.
    if (i != kNone && line < m_aBlocks[i].last) {
        int64_t lines[kBlockMarks + 1];
        const uint32_t n = Decode(m_aBlocks[i], lines);
        return *std::upper_bound(lines, lines + n, line);
    }
    const size_t next = i == kNone ? 0 : i + 1;
    if (next < m_aBlocks.size())
        return m_aBlocks[next].first;
    return std::nullopt;
}

std::optional<int64_t> CBookmarks::Previous(int64_t line) const
{
    if (line <= 0)
        return std::nullopt;
    // Searching for line - 1 leaves out a block that begins at line itself. The block found
    // therefore has at least one line before the wanted one, and stepping back from lower_bound
    // below stays inside the array.
    const size_t i = BlockAtOrBefore(line - 1);  // the last block that begins before line
    if (i == kNone)
        return std::nullopt;
    if (m_aBlocks[i].last < line)
        return m_aBlocks[i].last;
    int64_t lines[kBlockMarks + 1];
    const uint32_t n = Decode(m_aBlocks[i], lines);
    return *(std::lower_bound(lines, lines + n, line) - 1);
}

bool CBookmarks::Truncate(int64_t lines)
{
    if (lines <= 0) {
        const bool any = m_nCount > 0;
        Clear();
        return any;
    }
    // Blocks that begin before the cut are kept, and only the last of them can reach past it. With
    // blocks 0-50, 80-120 and 130-200, a cut at 100 drops the third whole and re-encodes the
    // second.
    const size_t i = BlockAtOrBefore(lines - 1);
    const size_t keep = i == kNone ? 0 : i + 1;
    bool changed = false;
    for (size_t j = keep; j < m_aBlocks.size(); ++j) {
        m_nCount -= m_aBlocks[j].count;
        changed = true;
    }
    m_aBlocks.erase(m_aBlocks.begin() + static_cast<std::ptrdiff_t>(keep), m_aBlocks.end());
    if (keep > 0 && m_aBlocks[keep - 1].last >= lines) {
        Block& block = m_aBlocks[keep - 1];
        int64_t kept[kBlockMarks + 1];
        const uint32_t n = Decode(block, kept);
        const auto below = static_cast<uint32_t>(std::lower_bound(kept, kept + n, lines) - kept);
        m_nCount -= n - below;
        Encode(block, kept, below);  // below >= 1: the block begins before lines
        changed = true;
    }
    return changed;
}

void CBookmarks::Clear()
{
    m_aBlocks = {};
    m_nCount = 0;
}

CBookmarks::Iterator::Iterator(const CBookmarks* marks, size_t block) : m_pMarks(marks), m_nBlock(block)
{
    // Past the last block the line stays 0 and the position equals end(), which is how stepping
    // off the final block ends a loop.
    if (block < marks->m_aBlocks.size())
        m_nLine = marks->m_aBlocks[block].first;
}

CBookmarks::Iterator& CBookmarks::Iterator::operator++()
{
    const Block& block = m_pMarks->m_aBlocks[m_nBlock];
    if (++m_nIndex < block.count) {
        // Decoding resumes at the saved byte, so a step reads one distance and not the whole
        // block.
        const uint8_t* p = block.gaps.data() + m_nByte;
        uint64_t gap = 0;
        GetLeb128(p, block.gaps.data() + block.gaps.size(), &gap);
        m_nByte = static_cast<size_t>(p - block.gaps.data());
        m_nLine += static_cast<int64_t>(gap);
        return *this;
    }
    *this = Iterator(m_pMarks, m_nBlock + 1);
    return *this;
}

CBookmarks::Iterator CBookmarks::From(int64_t line) const
{
    const size_t i = BlockAtOrBefore(line);
    if (i == kNone)
        return begin();
    if (line > m_aBlocks[i].last)
        return Iterator(this, i + 1);
    Iterator it(this, i);
    // Stops within the block, since line is at most its last.
    while (*it < line)
        ++it;
    return it;
}
