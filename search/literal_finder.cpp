/*
 * Finds the first place in a byte buffer where one of a set of literals begins, optionally
 * ignoring ASCII case. The constructor folds and sorts the literals, deals them into buckets and
 * builds masks for their first few bytes. Find sends a lone literal to find_bytes; otherwise a
 * vector or scalar loop ANDs the masks of successive bytes, leaving at each place the buckets that
 * may begin there. Verify then compares the literals of those buckets in full, so the masks may
 * let too much through but must not lose a match.
 */
#include "search/literal_finder.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "regex/find_bytes.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZABO_NIBBLE_FILTER 1
#endif

namespace {

// Folds ASCII letters only; bytes from 0x80 up stay as they are.
constexpr unsigned char Lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

constexpr auto kLower = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[c] = Lower(static_cast<unsigned char>(c));
    return table;
}();

#ifdef ZABO_NIBBLE_FILTER
bool HasAvx2()
{
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return has;
}

bool HasSsse3()
{
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
    return has;
}
#endif

}  // namespace

CLiteralFinder::CLiteralFinder(LiteralSet set, LiteralKernel kernel) : m_set(std::move(set))
{
    // Folding the literals once here leaves only the haystack to be folded while comparing.
    if (m_set.caseless)
        for (std::string& literal : m_set.literals)
            for (char& c : literal)
                c = static_cast<char>(kLower[static_cast<unsigned char>(c)]);
    // Sorted after folding, so that spellings such as "Ab" and "aB" become neighbours and unique
    // drops one.
    std::sort(m_set.literals.begin(), m_set.literals.end());
    m_set.literals.erase(std::unique(m_set.literals.begin(), m_set.literals.end()), m_set.literals.end());
    // One literal without letters to fold needs no masks either.
    m_bSingle = m_set.literals.size() == 1
                && (!m_set.caseless || std::none_of(m_set.literals[0].begin(), m_set.literals[0].end(),
                                                    [](char c) { return c >= 'a' && c <= 'z'; }));
    // The set must hold at least one literal, as front() is read unchecked.
    size_t shortest = m_set.literals.front().size();
    for (const std::string& literal : m_set.literals)
        shortest = std::min(shortest, literal.size());
    // No literal may be shorter than the probe, since its first m_nProbe bytes are read below:
    // lengths 2 and 7 allow at most 2.
    m_nProbe = static_cast<int>(std::min<size_t>(shortest, kMaxProbe));
#ifdef ZABO_NIBBLE_FILTER
    // Best falls back to the 16-byte path when AVX2 is absent.
    if (kernel == LiteralKernel::Best && HasAvx2())
        m_nKernel = 32;
    else if (kernel != LiteralKernel::Scalar && HasSsse3())
        m_nKernel = 16;
#else
    (void)kernel;
#endif
    // Literals that begin alike share a bucket, so that a bucket's masks
    // let few other bytes through.
    std::map<std::string, int> bucketOf;
    for (size_t i = 0; i < m_set.literals.size(); ++i) {
        const std::string& literal = m_set.literals[i];
        // Wraps round once each bucket has a prefix; prefixes then share buckets, which costs
        // extra comparisons but no matches.
        const int next = static_cast<int>(bucketOf.size()) % kBuckets;
        const int bucket = bucketOf.try_emplace(literal.substr(0, m_nProbe), next).first->second;
        m_aBucket[bucket].push_back(static_cast<int>(i));
        for (int k = 0; k < m_nProbe; ++k) {
            const auto c = static_cast<unsigned char>(literal[k]);
            const auto other = static_cast<unsigned char>(m_set.caseless && c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
            for (unsigned char b : {c, other}) {
                // 'a' is 0x61 and sets low[1] and high[6]; its capital 0x41 adds high[4]. The two
                // halves are looked up apart, so 0x61 and 0x42 in one bucket and position also
                // admit 0x41 and 0x62. The byte table has no such mixing.
                m_aLow[k][b & 15] |= 1u << bucket;
                m_aHigh[k][b >> 4] |= 1u << bucket;
                m_aByte[k][b] |= 1u << bucket;
            }
        }
    }
}

// Tells whether some literal of the given buckets begins at p, not which one. Each set bit is a
// bucket, lowest first: 0b0110 tries bucket 1, then 2. p must not exceed n, or n - p would wrap.
bool CLiteralFinder::Verify(const unsigned char* hay, size_t n, size_t p, unsigned buckets) const
{
    for (; buckets; buckets &= buckets - 1) {
        for (int i : m_aBucket[__builtin_ctz(buckets)]) {
            const std::string& literal = m_set.literals[i];
            // The probe covers just the first bytes, so a longer literal may still run past the
            // end.
            if (literal.size() > n - p)
                continue;
            const auto* l = reinterpret_cast<const unsigned char*>(literal.data());
            if (!m_set.caseless) {
                if (std::memcmp(hay + p, l, literal.size()) == 0)
                    return true;
                continue;
            }
            size_t k = 0;
            while (k < literal.size() && kLower[hay[p + k]] == l[k])
                ++k;
            if (k == literal.size())
                return true;
        }
    }
    return false;
}

// Takes the candidates of a step from the lowest bit up, so the leftmost match wins: mask 0x90 at
// p = 32 tries 36, then 39.
int64_t CLiteralFinder::VerifyStep(const unsigned char* hay, size_t n, size_t p, uint32_t mask,
                                   const uint8_t* buckets) const
{
    for (; mask; mask &= mask - 1) {
        const unsigned j = __builtin_ctz(mask);
        if (Verify(hay, n, p + j, buckets[j]))
            return static_cast<int64_t>(p + j);
    }
    return -1;
}

int64_t CLiteralFinder::Find(const unsigned char* hay, size_t n, size_t pos) const
{
    if (pos >= n)
        return -1;
    if (m_bSingle) {
        const std::string& literal = m_set.literals.front();
        const unsigned char* hit =
            find_bytes(hay + pos, n - pos, reinterpret_cast<const unsigned char*>(literal.data()), literal.size());
        // Counted from hay, not from pos, as on the other paths.
        return hit ? hit - hay : -1;
    }
#ifdef ZABO_NIBBLE_FILTER
    if (m_nKernel == 32)
        return FindAvx2(hay, n, pos);
    if (m_nKernel == 16)
        return FindSsse3(hay, n, pos);
#endif
    return FindScalar(hay, n, pos);
}

int64_t CLiteralFinder::FindScalar(const unsigned char* hay, size_t n, size_t from) const
{
    for (size_t p = from; p + m_nProbe <= n; ++p) {
        // A bucket survives only if it admits the byte at each probed position; the inner loop
        // stops as soon as none is left.
        unsigned buckets = m_aByte[0][hay[p]];
        for (int k = 1; buckets && k < m_nProbe; ++k)
            buckets &= m_aByte[k][hay[p + k]];
        if (buckets && Verify(hay, n, p, buckets))
            return static_cast<int64_t>(p);
    }
    return -1;
}

#ifdef ZABO_NIBBLE_FILTER

// Each vector path looks at the places [from, last) in steps of its width,
// where every probed byte of a step lies in the haystack, and leaves the rest
// to the scalar path.
__attribute__((target("ssse3"))) int64_t CLiteralFinder::FindSsse3(const unsigned char* hay, size_t n,
                                                                   size_t from) const
{
    constexpr size_t kWidth = 16;
    const __m128i nibble = _mm_set1_epi8(0x0F);
    __m128i low[kMaxProbe], high[kMaxProbe];
    for (int k = 0; k < m_nProbe; ++k) {
        // An aligned load: the mask tables must lie on 16-byte boundaries.
        low[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(m_aLow[k].data()));
        high[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(m_aHigh[k].data()));
    }
    size_t p = from;
    // The last probe loads 16 bytes from p + m_nProbe - 1, so with 3 probes a step needs p + 18 <=
    // n.
    for (; p + kWidth + m_nProbe - 1 <= n; p += kWidth) {
        __m128i buckets = _mm_set1_epi8(-1);
        for (int k = 0; k < m_nProbe; ++k) {
            // Shifted by k, so lane j holds probe byte k of the place p + j and the lanes can be
            // ANDed directly.
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + p + k));
            const __m128i lo = _mm_shuffle_epi8(low[k], _mm_and_si128(v, nibble));
            // The shift works on 16-bit units and drags in bits of the neighbouring byte; the
            // nibble mask removes them.
            const __m128i hi = _mm_shuffle_epi8(high[k], _mm_and_si128(_mm_srli_epi16(v, 4), nibble));
            buckets = _mm_and_si128(buckets, _mm_and_si128(lo, hi));
        }
        const __m128i none = _mm_cmpeq_epi8(buckets, _mm_setzero_si128());
        // The compare marks lanes without a bucket, hence the inversion; the AND drops the upper
        // 16 bits it sets.
        const uint32_t mask = ~_mm_movemask_epi8(none) & 0xFFFF;
        if (!mask)
            continue;
        alignas(16) uint8_t at[kWidth];
        _mm_store_si128(reinterpret_cast<__m128i*>(at), buckets);
        if (const int64_t found = VerifyStep(hay, n, p, mask, at); found >= 0)
            return found;
    }
    // Goes on from the first place not covered, which is from itself when the haystack is too
    // short for one step.
    return FindScalar(hay, n, p);
}

__attribute__((target("avx2"))) int64_t CLiteralFinder::FindAvx2(const unsigned char* hay, size_t n,
                                                                 size_t from) const
{
    constexpr size_t kWidth = 32;
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    __m256i low[kMaxProbe], high[kMaxProbe];
    for (int k = 0; k < m_nProbe; ++k) {
        // The AVX2 shuffle looks up within each 128-bit half, so both halves need the same
        // 16-entry table.
        low[k] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(m_aLow[k].data())));
        high[k] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(m_aHigh[k].data())));
    }
    size_t p = from;
    for (; p + kWidth + m_nProbe - 1 <= n; p += kWidth) {
        __m256i buckets = _mm256_set1_epi8(-1);
        for (int k = 0; k < m_nProbe; ++k) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay + p + k));
            const __m256i lo = _mm256_shuffle_epi8(low[k], _mm256_and_si256(v, nibble));
            const __m256i hi = _mm256_shuffle_epi8(high[k], _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
            buckets = _mm256_and_si256(buckets, _mm256_and_si256(lo, hi));
        }
        const __m256i none = _mm256_cmpeq_epi8(buckets, _mm256_setzero_si256());
        // All 32 bits stand for places here, so nothing is masked off after the inversion.
        const uint32_t mask = ~static_cast<uint32_t>(_mm256_movemask_epi8(none));
        if (!mask)
            continue;
        alignas(32) uint8_t at[kWidth];
        _mm256_store_si256(reinterpret_cast<__m256i*>(at), buckets);
        if (const int64_t found = VerifyStep(hay, n, p, mask, at); found >= 0)
            return found;
    }
    return FindScalar(hay, n, p);
}

#endif
