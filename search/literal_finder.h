// The first place in a haystack where one of a small set of literals begins,
// with or without ASCII case. One literal with case goes to the search's
// byte filter (regex/find_bytes.h); any other set to a nibble-mask filter:
// each literal goes to one of eight buckets, and for each of the literals'
// first one to three bytes two 16-entry tables (by the byte's low and high
// nibble) say which buckets have that byte there. A vector shuffle looks up
// 16 or 32 places at once; a place whose buckets survive every byte is a
// candidate, compared in full with the literals of its buckets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Literals of which a match holds at least one; ASCII letters of either case
// are alike when caseless. No literal is empty. exact: a line matches
// exactly when one of them begins a character in it (none on a second byte).
struct LiteralSet {
    std::vector<std::string> literals;
    bool caseless = false;
    bool exact = false;
};

// How many places the nibble-mask filter looks at a time: the widest the
// processor has (32 with AVX2, 16 with SSSE3, else one), or a narrower one.
enum class LiteralKernel { Best, Narrow, Scalar };

class CLiteralFinder {
public:
    // set holds at least one literal.
    explicit CLiteralFinder(LiteralSet set, LiteralKernel kernel = LiteralKernel::Best);

    // The offset of the first literal that begins at or after pos and ends by
    // n, or -1.
    int64_t Find(const unsigned char* hay, size_t n, size_t pos) const;

    const LiteralSet& Literals() const { return m_set; }

private:
    static constexpr int kBuckets = 8;
    static constexpr int kMaxProbe = 3;

    // Whether a literal of buckets begins at hay[p].
    bool Verify(const unsigned char* hay, size_t n, size_t p, unsigned buckets) const;
    // The first place p + j of a vector step whose bit j is in mask and whose
    // buckets[j] verify, or -1.
    int64_t VerifyStep(const unsigned char* hay, size_t n, size_t p, uint32_t mask, const uint8_t* buckets) const;
    int64_t FindScalar(const unsigned char* hay, size_t n, size_t from) const;
    int64_t FindSsse3(const unsigned char* hay, size_t n, size_t from) const;
    int64_t FindAvx2(const unsigned char* hay, size_t n, size_t from) const;

    LiteralSet m_set;  // folded to lower case when caseless
    bool m_bSingle = false;  // one literal to compare as it stands: the byte filter
    int m_nProbe = 0;        // bytes the masks look at: the shortest literal's, at most kMaxProbe
    int m_nKernel = 0;       // the widest path that runs: 0 scalar, 16 or 32 places
    std::array<std::vector<int>, kBuckets> m_aBucket;  // literals of each bucket
    alignas(16) std::array<std::array<uint8_t, 16>, kMaxProbe> m_aLow{}, m_aHigh{};
    std::array<std::array<uint8_t, 256>, kMaxProbe> m_aByte{};  // buckets by whole byte, for the scalar path
};
