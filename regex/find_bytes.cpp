// The wide filter: 64 places a step in two 32-byte vectors, on processors
// that have them (chosen once, at the first call); elsewhere the narrow one.
#include "regex/find_bytes.h"

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZABO_WIDE_FILTER 1
#endif

namespace {

#ifdef ZABO_WIDE_FILTER

constexpr std::size_t kStep = 64;

// Byte i says that place at + i has the needle's first and last byte.
__attribute__((target("avx2"))) inline __m256i Pairs(const unsigned char* at, std::size_t m, __m256i first,
                                                      __m256i last)
{
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + m - 1));
    return _mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, last));
}

// Bit i says the same of the 64 places from at.
__attribute__((target("avx2"))) inline uint64_t Candidates(const unsigned char* at, std::size_t m, __m256i first,
                                                            __m256i last)
{
    const __m256i low = Pairs(at, m, first, last), high = Pairs(at + 32, m, first, last);
    const __m256i any = _mm256_or_si256(low, high);
    if (_mm256_testz_si256(any, any))
        return 0;
    return static_cast<uint32_t>(_mm256_movemask_epi8(low))
           | static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(high))) << 32;
}

bool Middle(const unsigned char* at, const unsigned char* needle, std::size_t m)
{
    return m <= 2 || std::memcmp(at + 1, needle + 1, m - 2) == 0;
}

__attribute__((target("avx2"))) const unsigned char* FindAvx2(const unsigned char* hay, std::size_t n,
                                                              const unsigned char* needle, std::size_t m)
{
    const std::size_t places = n - m + 1;
    if (places < kStep)
        return find_bytes_narrow(hay, n, needle, m);
    const __m256i first = _mm256_set1_epi8(static_cast<char>(needle[0]));
    const __m256i last = _mm256_set1_epi8(static_cast<char>(needle[m - 1]));
    // The last step overlaps the one before it rather than leaving a tail.
    for (std::size_t i = 0;; i += kStep) {
        if (i + kStep > places)
            i = places - kStep;
        for (uint64_t mask = Candidates(hay + i, m, first, last); mask; mask &= mask - 1) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctzll(mask));
            if (Middle(hay + at, needle, m))
                return hay + at;
        }
        if (i + kStep == places)
            return nullptr;
    }
}

__attribute__((target("avx2"))) const unsigned char* FindLastAvx2(const unsigned char* hay, std::size_t n,
                                                                  const unsigned char* needle, std::size_t m)
{
    std::size_t places = n - m + 1;  // places [0, places) are left to look at
    if (places < kStep)
        return find_last_bytes_narrow(hay, n, needle, m);
    const __m256i first = _mm256_set1_epi8(static_cast<char>(needle[0]));
    const __m256i last = _mm256_set1_epi8(static_cast<char>(needle[m - 1]));
    // From the end down; the first step overlaps the one after it.
    for (std::size_t i = places - kStep;; i = i >= kStep ? i - kStep : 0) {
        uint64_t mask = Candidates(hay + i, m, first, last);
        if (places - i < kStep)
            mask &= (uint64_t{1} << (places - i)) - 1;  // places already looked at
        for (; mask; mask &= ~(uint64_t{1} << (63 - __builtin_clzll(mask)))) {
            const std::size_t at = i + static_cast<std::size_t>(63 - __builtin_clzll(mask));
            if (Middle(hay + at, needle, m))
                return hay + at;
        }
        if (i == 0)
            return nullptr;
        places = i;
    }
}

bool HasAvx2()
{
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return has;
}

#endif

}  // namespace

const unsigned char* find_bytes_wide(const unsigned char* hay, std::size_t n, const unsigned char* needle,
                                     std::size_t m)
{
#ifdef ZABO_WIDE_FILTER
    if (HasAvx2())
        return FindAvx2(hay, n, needle, m);
#endif
    return find_bytes_narrow(hay, n, needle, m);
}

const unsigned char* find_last_bytes_wide(const unsigned char* hay, std::size_t n, const unsigned char* needle,
                                          std::size_t m)
{
#ifdef ZABO_WIDE_FILTER
    if (HasAvx2())
        return FindLastAvx2(hay, n, needle, m);
#endif
    return find_last_bytes_narrow(hay, n, needle, m);
}
