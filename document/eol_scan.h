// The line-end bytes of a block one after another. Lines of a log are short:
// a search call per line would cost more than the bytes it passes, so the
// block is compared 64 bytes at a time and the hits are taken from the mask.
// FindLineStarts does the same for a whole block at once, for callers that
// want every line end of it before they look at any.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class EolScan {
public:
    EolScan(const char* p, size_t n, char eol) : m_at(p), m_end(p + n), m_eol(eol) {}

    // The next byte eol, or nullptr past the last.
    const char* Next()
    {
        for (;;) {
            if (m_mask) {
                const char* hit = m_block + __builtin_ctzll(m_mask);
                m_mask &= m_mask - 1;
                return hit;
            }
#if defined(__SSE2__)
            if (m_end - m_at >= 64) {
                m_block = m_at;
                m_mask = Hits(0) | Hits(16) << 16 | Hits(32) << 32 | Hits(48) << 48;
                m_at += 64;
                continue;
            }
#endif
            const auto* hit = static_cast<const char*>(std::memchr(m_at, m_eol, m_end - m_at));
            m_at = hit ? hit + 1 : m_end;
            return hit;
        }
    }

private:
#if defined(__SSE2__)
    uint64_t Hits(int at) const
    {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_at + at));
        return static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(m_eol))));
    }
#endif

    const char* m_at;       // where the blocks not yet compared begin
    const char* const m_end;
    const char m_eol;
    const char* m_block = nullptr;  // the block m_mask holds the hits of
    uint64_t m_mask = 0;
};

// Writes first + i + 1 for every byte eol at p[i] of [p, p + n) to out, in
// order, and returns how many. out must have room for n entries; those past
// the ones returned may be overwritten.
size_t FindLineStarts(const char* p, size_t n, char eol, uint32_t first, uint32_t* out);
