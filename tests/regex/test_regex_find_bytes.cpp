// The search for required bytes against std::string::find and rfind, over every
// needle length and place, on short and on long haystacks, whose filters take
// sixteen and sixty-four places at a time, with their overlapping last step.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "regex/find_bytes.h"

TEST(RegexFindBytes, FindsTheFirstAndTheLastPlaceLikeStringFind)
{
    std::mt19937 rng(5);
    for (int round = 0; round < 20000; ++round) {
        // Long haystacks are mostly one byte, so that a needle's first place
        // may lie anywhere in them and many places pass the filter.
        const bool wide = round % 2;
        std::size_t n = rng() % (wide ? 700 : 70), m = 1 + rng() % 6;
        std::string hay, needle;
        for (std::size_t i = 0; i < n; ++i)
            hay += static_cast<char>("ab\x82\0"[wide && rng() % 64 ? 0 : rng() % 4]);
        if (m > 0 && n > 0 && rng() % 2) {
            std::size_t at = rng() % n;  // often a needle that is there
            needle = hay.substr(at, m);
        } else {
            for (std::size_t i = 0; i < m; ++i)
                needle += static_cast<char>("ab\x82\0"[rng() % 4]);
        }
        // An exact-size copy, so that a read past the end shows under ASan.
        std::vector<unsigned char> buf(hay.begin(), hay.end());
        const unsigned char* h = buf.data();
        const auto* found = find_bytes(h, n, reinterpret_cast<const unsigned char*>(needle.data()), needle.size());
        ASSERT_EQ(found ? static_cast<std::size_t>(found - h) : std::string::npos, hay.find(needle))
            << "hay length " << n << ", needle length " << needle.size();
        const auto* last =
            find_last_bytes(h, n, reinterpret_cast<const unsigned char*>(needle.data()), needle.size());
        ASSERT_EQ(last ? static_cast<std::size_t>(last - h) : std::string::npos, hay.rfind(needle))
            << "hay length " << n << ", needle length " << needle.size();
    }
}
