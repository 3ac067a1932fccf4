// Wide steps on processors that have them (chosen once, at the first call).
// Most 64-byte steps of a log hold no line end or one: the wide step writes
// two entries whether they are there or not and moves on by the count, so
// that the branch on how many there are is nearly always taken the same way.
#include "document/eol_scan.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZABO_WIDE_EOL_SCAN 1
#endif

namespace {

size_t FindNarrow(const char* p, size_t n, char eol, uint32_t first, uint32_t* out)
{
    EolScan eols(p, n, eol);
    size_t count = 0;
    while (const char* at = eols.Next())
        out[count++] = first + static_cast<uint32_t>(at - p) + 1;
    return count;
}

#ifdef ZABO_WIDE_EOL_SCAN

__attribute__((target("avx2,popcnt,bmi"))) size_t FindWide(const char* p, size_t n, char eol, uint32_t first,
                                                             uint32_t* out)
{
    const __m256i wanted = _mm256_set1_epi8(eol);
    size_t count = 0, i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
        uint64_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, wanted))) |
                        static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, wanted)))) << 32;
        const size_t hits = static_cast<size_t>(__builtin_popcountll(mask));
        const uint32_t base = first + static_cast<uint32_t>(i) + 1;
        // The top bit keeps the count of trailing zeros defined once the mask is spent.
        out[count] = base + static_cast<uint32_t>(__builtin_ctzll(mask | uint64_t(1) << 63));
        mask &= mask - 1;
        out[count + 1] = base + static_cast<uint32_t>(__builtin_ctzll(mask | uint64_t(1) << 63));
        mask &= mask - 1;
        for (size_t k = count + 2; mask; mask &= mask - 1)
            out[k++] = base + static_cast<uint32_t>(__builtin_ctzll(mask));
        count += hits;
    }
    return count + FindNarrow(p + i, n - i, eol, first + static_cast<uint32_t>(i), out + count);
}

bool HasAvx2()
{
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return has;
}

#endif

}  // namespace

size_t FindLineStarts(const char* p, size_t n, char eol, uint32_t first, uint32_t* out)
{
#ifdef ZABO_WIDE_EOL_SCAN
    if (HasAvx2())
        return FindWide(p, n, eol, first, out);
#endif
    return FindNarrow(p, n, eol, first, out);
}
