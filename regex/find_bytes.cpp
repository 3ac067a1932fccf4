// The wide filter: 64 places a step in two 32-byte vectors, on processors
// that have them (chosen once, at the first call), on the needle's two least
// common bytes; elsewhere the narrow one.
#include "regex/find_bytes.h"

#include <array>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZABO_WIDE_FILTER 1
#endif

namespace {

#ifdef ZABO_WIDE_FILTER

constexpr std::size_t kStep = 64;
// The step this far on in the way the scan goes is asked for from memory
// while this one is tested: the processor's own prefetch stops at the end of
// each page, and a scan of a large block of the page cache ran a tenth faster
// with it. Prefetches never fault, so the address may lie past the haystack.
constexpr std::size_t kAhead = 8192;

inline void Prefetch(const unsigned char* at, std::ptrdiff_t ahead)
{
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(at) + ahead), _MM_HINT_T0);
}

// How common a byte is in text and logs, from 0 (control bytes) up: the
// filter looks for the needle's two least common bytes, so that few places
// pass it when the needle begins and ends with a space or an 'e'.
constexpr unsigned char Commonness(unsigned char b)
{
    constexpr const char* kLetters = "etaoinsrhldcumfpgwybvkxjqz";  // most common first
    if (b == ' ')
        return 255;
    if (b >= 'a' && b <= 'z') {
        int rank = 0;
        while (kLetters[rank] != static_cast<char>(b))
            ++rank;
        return static_cast<unsigned char>(250 - 6 * rank);
    }
    if (b >= '0' && b <= '9')
        return 160;
    if (b == '\n' || b == '\r' || b == '\t')
        return 150;
    if (b >= 'A' && b <= 'Z')
        return 70;
    if (b < 32 || b == 127)
        return 0;
    if (b >= 128)
        return 40;
    for (const char* common = ".,:-/=_()[]'\""; *common; ++common)
        if (static_cast<char>(b) == *common)
            return 140;
    return 90;
}

// The needle's two places the filter compares, the first before the second.
struct Probe {
    std::size_t first, second;
};

Probe RarestPair(const unsigned char* needle, std::size_t m)
{
    static constexpr auto kCommonness = [] {
        std::array<unsigned char, 256> table{};
        for (int b = 0; b < 256; ++b)
            table[b] = Commonness(static_cast<unsigned char>(b));
        return table;
    }();
    // Ties go to the needle's last and first bytes.
    std::size_t rarest = m - 1;
    for (std::size_t i = m - 1; i-- > 0;)
        if (kCommonness[needle[i]] < kCommonness[needle[rarest]])
            rarest = i;
    std::size_t next = rarest == 0 ? m - 1 : 0;
    for (std::size_t i = 0; i < m; ++i)
        if (i != rarest && kCommonness[needle[i]] < kCommonness[needle[next]])
            next = i;
    return rarest < next ? Probe{rarest, next} : Probe{next, rarest};
}

// Byte i says that place at + i has the needle's probed bytes.
__attribute__((target("avx2"))) inline __m256i Pairs(const unsigned char* at, Probe probe, __m256i first,
                                                      __m256i second)
{
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + probe.first));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + probe.second));
    return _mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, second));
}

// Bit i says the same of the 64 places from at.
__attribute__((target("avx2"))) inline uint64_t Candidates(const unsigned char* at, Probe probe, __m256i first,
                                                            __m256i second)
{
    const __m256i low = Pairs(at, probe, first, second), high = Pairs(at + 32, probe, first, second);
    const __m256i any = _mm256_or_si256(low, high);
    if (_mm256_testz_si256(any, any))
        return 0;
    return static_cast<uint32_t>(_mm256_movemask_epi8(low))
           | static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(high))) << 32;
}

__attribute__((target("avx2"))) const unsigned char* FindAvx2(const unsigned char* hay, std::size_t n,
                                                              const unsigned char* needle, std::size_t m)
{
    const std::size_t places = n - m + 1;
    if (places < kStep)
        return find_bytes_narrow(hay, n, needle, m);
    const Probe probe = RarestPair(needle, m);
    const __m256i first = _mm256_set1_epi8(static_cast<char>(needle[probe.first]));
    const __m256i second = _mm256_set1_epi8(static_cast<char>(needle[probe.second]));
    // The last step overlaps the one before it rather than leaving a tail.
    for (std::size_t i = 0;; i += kStep) {
        if (i + kStep > places)
            i = places - kStep;
        Prefetch(hay + i, kAhead);
        for (uint64_t mask = Candidates(hay + i, probe, first, second); mask; mask &= mask - 1) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctzll(mask));
            if (std::memcmp(hay + at, needle, m) == 0)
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
    const Probe probe = RarestPair(needle, m);
    const __m256i first = _mm256_set1_epi8(static_cast<char>(needle[probe.first]));
    const __m256i second = _mm256_set1_epi8(static_cast<char>(needle[probe.second]));
    // From the end down; the first step overlaps the one after it.
    for (std::size_t i = places - kStep;; i = i >= kStep ? i - kStep : 0) {
        Prefetch(hay + i, -static_cast<std::ptrdiff_t>(kAhead));
        uint64_t mask = Candidates(hay + i, probe, first, second);
        if (places - i < kStep)
            mask &= (uint64_t{1} << (places - i)) - 1;  // places already looked at
        for (; mask; mask &= ~(uint64_t{1} << (63 - __builtin_clzll(mask)))) {
            const std::size_t at = i + static_cast<std::size_t>(63 - __builtin_clzll(mask));
            if (std::memcmp(hay + at, needle, m) == 0)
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
