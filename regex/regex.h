// The system's own small pattern language: a block pool of nodes, a compiler
// from the search text to a doubly linked element list, and a backtracking
// matcher anchored at the start of the text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kMaxGroups = 16;
constexpr int kBlockSize = 65280;

struct occ;
struct ree;
struct re_pattern;

// Nodes are carved back to back from fixed blocks; nothing is freed before the pool.
class CMemory {
public:
    CMemory();
    ~CMemory();
    CMemory(const CMemory&) = delete;
    CMemory& operator=(const CMemory&) = delete;
    void* Alloc(int n);

    int m_nUsed = 0;
    unsigned char* m_pBlock = nullptr;
    std::vector<unsigned char*> m_aFull;
};

class CRegex {
public:
    CRegex();
    virtual ~CRegex();

    // The user's text (at most 127 bytes) as an unanchored pattern with one group.
    std::string WrapPattern(const char* text);
    // The compiled pattern, or null after a failure (its message shown).
    re_pattern* Compile(const char* pattern);
    // 1 when the pattern matches at the start of text; then m_nGroups,
    // m_pStart and m_pEnd describe the match.
    int Match(re_pattern* pattern, const char* text);

    int m_nGroups = 0;
    const char* m_pStart[kMaxGroups] = {};
    const char* m_pEnd[kMaxGroups] = {};
    int m_bGroupOpen = 0;
    CMemory m_mem;
};
