// The line search for required bytes against std::string::find, over every
// needle length and place, blocks of sixteen and their overlapping last block.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "regex/find_bytes.h"

TEST(RegexFindBytes, FindsTheFirstPlaceLikeStringFind)
{
    std::mt19937 rng(5);
    for (int round = 0; round < 20000; ++round) {
        std::size_t n = rng() % 70, m = 1 + rng() % 6;
        std::string hay, needle;
        for (std::size_t i = 0; i < n; ++i)
            hay += static_cast<char>("ab\x82\0"[rng() % 4]);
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
        std::size_t want = hay.find(needle);
        ASSERT_EQ(found ? static_cast<std::size_t>(found - h) : std::string::npos, want)
            << "hay length " << n << ", needle length " << needle.size();
    }
}
