// A short needle in a short haystack (a line): faster than memmem there.
#pragma once

#include <cstddef>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

// The first place of the m bytes of needle in the n bytes of hay, or null.
inline const unsigned char* find_bytes(const unsigned char* hay, std::size_t n, const unsigned char* needle,
                                       std::size_t m)
{
    if (m == 0 || m > n)
        return m == 0 ? hay : nullptr;
    if (m == 1)
        return static_cast<const unsigned char*>(std::memchr(hay, needle[0], n));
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
