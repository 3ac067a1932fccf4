// The system's own small pattern language: a block pool of nodes, a compiler
// from the search text to a doubly linked element list, and a backtracking
// matcher anchored at the start of the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "regex/regex_message.h"
#include "text/charset.h"

constexpr int kMaxGroups = 16;
constexpr int kBlockSize = 65280;
constexpr int kRepeatMax = 0x7fff;
// In UTF-8 a byte that begins no valid sequence is a code of its own, above
// every code point; "." spans them too.
constexpr std::uint32_t kInvalidByteCode = 0x110000;
constexpr std::uint32_t kUtf8AnyCode = kInvalidByteCode + 0xFF;

// One range of codes of an element's set; a range whose from exceeds its to
// holds no code.
struct occ {
    std::uint32_t from;
    std::uint32_t to;
    occ* next;
};

// One element: a set of codes with repeat bounds, and the matcher's working
// fields (count, start, end).
struct ree {
    int min;
    int count;
    int max;
    occ* set;
    int negate;
    int start;
    int end;
    ree* left;
    ree* right;
    // Filled once the element list is complete, for the matcher's shortcuts:
    // the bytes at which this element and those after it can begin a match
    // (bit 0 is the end of the text), that set's only byte or -1, whether the
    // set holds every code (a "."). An element that takes exactly one given
    // code begins a run of such elements, matched as one string of bytes:
    // run_len of them (up to kRunBytes, whole codes, none inside carrying a
    // group mark), then run_next is the element after the run.
    std::uint64_t rest_first[4];
    int rest_byte;
    int any;
    int run_len;
    ree* run_next;
    unsigned char run[16];
};
constexpr int kRunBytes = 16;

// Bytes every match must show at a fixed place, cut to what the matcher checks.
constexpr int kHintBytes = 64;
constexpr int kMaxRequired = 4;
struct re_literal {
    int len;
    unsigned char bytes[kHintBytes];
};

struct re_pattern {
    ree* first;
    int utf8;  // codes are UTF-8 characters, else CP932 code units
    int groups;
    ree* group_start[kMaxGroups];  // first element inside group i
    ree* group_end[kMaxGroups];    // element after the last one of group i
    // Filled once the element list is complete: lines that lack these bytes
    // cannot match and are refused before any backtracking.
    re_literal prefix;    // at offset 0
    re_literal suffix;    // right before the end of the text
    int nrequired;
    re_literal required[kMaxRequired];  // anywhere (the end of the text counts as a zero byte)
};

// Where the pool takes its blocks from; tests give one that runs dry.
struct BlockSource {
    void* (*obtain)(std::size_t size);
    void (*release)(void* block);
};
inline void* ObtainHeapBlock(std::size_t size) { return std::malloc(size); }
inline void ReleaseHeapBlock(void* block) { std::free(block); }
constexpr BlockSource kHeapBlocks = {ObtainHeapBlock, ReleaseHeapBlock};

// Nodes are carved back to back from fixed blocks; nothing is freed before the pool.
class CMemory {
public:
    explicit CMemory(BlockSource source = kHeapBlocks);
    ~CMemory();
    CMemory(const CMemory&) = delete;
    CMemory& operator=(const CMemory&) = delete;
    // n bytes inside a block (1 <= n < kBlockSize), or null when no block can
    // be had; never memory outside a block.
    void* Alloc(int n);

    int m_nUsed = 0;
    unsigned char* m_pBlock = nullptr;
    std::vector<unsigned char*> m_aFull;
    BlockSource m_source;
};

class CRegex {
public:
    explicit CRegex(BlockSource source = kHeapBlocks);
    virtual ~CRegex();

    // The user's text (at most 127 bytes) as an unanchored pattern with one group.
    std::string WrapPattern(const char* text);
    // The compiled pattern, or null after a failure (its message shown). A
    // pattern that closes no group is refused without a message of its own:
    // a match of it would leave no position to report.
    re_pattern* Compile(const char* pattern);
    // 1 when the pattern matches at the start of text; then m_nGroups,
    // m_pStart and m_pEnd describe the match. On 0 they are left as they were.
    int Match(re_pattern* pattern, const char* text);
    // The same for text of len bytes (text[len] is its zero), known already.
    int Match(re_pattern* pattern, const char* text, int len);

    int m_nGroups = 0;
    const char* m_pStart[kMaxGroups] = {};
    const char* m_pEnd[kMaxGroups] = {};
    int m_bGroupOpen = 0;
    CMemory m_mem;
    // How Compile reads codes; the patterns it makes match text of this encoding.
    Encoding m_encoding = Encoding::Cp932;

    // The compiler's builders; each moves pos past what it read.
    ree* alloc_ree(re_pattern* pattern, const char* text, int& pos);
    std::uint32_t read_code(const char* text, int& pos, int* escaped) const;
    occ* alloc_occ(std::uint32_t from, std::uint32_t to);
    occ* parse_brackets(const char* text, int& pos);
};

// One code at pos: a byte below 0x80, else that byte and the next as
// first * 256 + second. With escaped, a backslash is skipped first and
// *escaped tells whether there was one. The terminating zero is never passed:
// there the code is 0 and pos stays; a high byte right before it is read alone
// (its code has the zero as second byte).
inline std::uint32_t get_code(const char* text, int& pos, int* escaped)
{
    const auto* t = reinterpret_cast<const unsigned char*>(text);
    if (escaped) {
        *escaped = t[pos] == '\\';
        pos += *escaped;
    }
    std::uint32_t b = t[pos];
    if (b == 0)
        return 0;
    ++pos;
    if (b < 0x80)
        return b;
    std::uint32_t b2 = t[pos];
    pos += b2 != 0;
    return b * 256 + b2;
}

// One code at pos of UTF-8 text: a character's code point, or for a byte that
// begins no valid sequence kInvalidByteCode + that byte. Escapes and the
// terminating zero as get_code.
inline std::uint32_t get_utf8_code(const char* text, int& pos, int* escaped)
{
    const auto* t = reinterpret_cast<const unsigned char*>(text);
    if (escaped) {
        *escaped = t[pos] == '\\';
        pos += *escaped;
    }
    std::uint32_t b = t[pos];
    if (b < 0x80) {
        pos += b != 0;
        return b;
    }
    // The zero ends every sequence, so at most it is read.
    const int n = Utf8SequenceLength(t + pos, 4);
    if (n == 0) {
        ++pos;
        return kInvalidByteCode + b;
    }
    const std::uint32_t code = Utf8CodePoint(t + pos, n);
    pos += n;
    return code;
}

// One item of a set ("a" or "a-z"); returns its from code, to gets its to code.
std::uint32_t get_range(const CRegex& re, const char* text, int& pos, std::uint32_t& to);

// Whether code belongs to the set that begins with ranges.
inline int in_occ(int negate, const occ* ranges, std::uint32_t code)
{
    for (; ranges; ranges = ranges->next)
        if (ranges->from <= code && code <= ranges->to)
            return !negate;
    return negate;
}
