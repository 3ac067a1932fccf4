// A short needle in a haystack: a filter on two of the needle's bytes, many
// places at a time, faster than memmem on lines and on blocks. The narrow
// filter takes the first and last byte, the wide one the two least common.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Haystacks from this length on go to the wide filter (find_bytes.cpp), which
// takes 64 places at a time where the processor has 32-byte vectors.
constexpr std::size_t kWideHaystack = 256;

const unsigned char* find_bytes_wide(const unsigned char* hay, std::size_t n, const unsigned char* needle,
                                     std::size_t m);
const unsigned char* find_last_bytes_wide(const unsigned char* hay, std::size_t n, const unsigned char* needle,
                                          std::size_t m);

// The filters sixteen places at a time, for any haystack (0 < m <= n).
inline const unsigned char* find_bytes_narrow(const unsigned char* hay, std::size_t n,
                                              const unsigned char* needle, std::size_t m)
{
    std::size_t i = 0;
#ifdef __SSE2__
    // Sixteen places at a time: the first and the last byte must both fit.
    // The last block overlaps the one before it rather than leaving a tail.
    const std::size_t places = n - m + 1;
    if (places >= 16) {
        const __m128i first = _mm_set1_epi8(static_cast<char>(needle[0]));
        const __m128i last = _mm_set1_epi8(static_cast<char>(needle[m - 1]));
        for (;; i += 16) {
            if (i + 16 > places)
                i = places - 16;
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + m - 1));
            unsigned mask = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last)));
            for (; mask; mask &= mask - 1) {
                std::size_t at = i + __builtin_ctz(mask);
                if (m == 2 || std::memcmp(hay + at + 1, needle + 1, m - 2) == 0)
                    return hay + at;
            }
            if (i + 16 == places)
                return nullptr;
        }
    }
#endif
    for (; i + m <= n; ++i)
        if (hay[i] == needle[0] && hay[i + m - 1] == needle[m - 1] && std::memcmp(hay + i, needle, m) == 0)
            return hay + i;
    return nullptr;
}

inline const unsigned char* find_last_bytes_narrow(const unsigned char* hay, std::size_t n,
                                                   const unsigned char* needle, std::size_t m)
{
    std::size_t places = n - m + 1;  // places [0, places) are left to look at
#ifdef __SSE2__
    if (places >= 16) {
        const __m128i first = _mm_set1_epi8(static_cast<char>(needle[0]));
        const __m128i last = _mm_set1_epi8(static_cast<char>(needle[m - 1]));
        // From the end down; the first block overlaps the one after it rather
        // than leaving a tail.
        for (std::size_t i = places - 16;; i = i >= 16 ? i - 16 : 0) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + m - 1));
            unsigned mask = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last)));
            mask &= (1u << std::min<std::size_t>(16, places - i)) - 1;  // places already looked at
            for (; mask; mask &= ~(1u << (31 - __builtin_clz(mask)))) {
                std::size_t at = i + 31 - __builtin_clz(mask);
                if (m <= 2 || std::memcmp(hay + at + 1, needle + 1, m - 2) == 0)
                    return hay + at;
            }
            if (i == 0)
                return nullptr;
            places = i;
        }
    }
#endif
    while (places > 0) {
        std::size_t i = --places;
        if (hay[i] == needle[0] && hay[i + m - 1] == needle[m - 1] && std::memcmp(hay + i, needle, m) == 0)
            return hay + i;
    }
    return nullptr;
}

// The first place of the m bytes of needle in the n bytes of hay, or null.
inline const unsigned char* find_bytes(const unsigned char* hay, std::size_t n, const unsigned char* needle,
                                       std::size_t m)
{
    if (m == 0 || m > n)
        return m == 0 ? hay : nullptr;
    if (m == 1)
        return static_cast<const unsigned char*>(std::memchr(hay, needle[0], n));
    return n >= kWideHaystack ? find_bytes_wide(hay, n, needle, m) : find_bytes_narrow(hay, n, needle, m);
}

// The last place of the m bytes of needle in the n bytes of hay, or null.
inline const unsigned char* find_last_bytes(const unsigned char* hay, std::size_t n, const unsigned char* needle,
                                            std::size_t m)
{
    if (m == 0 || m > n)
        return m == 0 ? hay + n : nullptr;
    if (m == 1)
        return static_cast<const unsigned char*>(memrchr(hay, needle[0], n));
    return n >= kWideHaystack ? find_last_bytes_wide(hay, n, needle, m) : find_last_bytes_narrow(hay, n, needle, m);
}
