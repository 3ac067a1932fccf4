// Every worked example and edge case of matching, as one table: the engine's
// result and group 0 must be the expected ones, and the reference must agree.
#include <gtest/gtest.h>

#include <cstring>

#include "engine_pair.h"

namespace {

struct Example {
    const char* user;     // the user's search text, wrapped as the search does
    const char* text;
    int found;
    int from, to;         // group 0 when found
    Encoding enc = Encoding::Cp932;
};

constexpr Encoding kUtf8 = Encoding::Utf8;

const Example kExamples[] = {
    // The rightmost occurrence wins: the leading ".*" keeps all it can.
    {"abc", "xxabcyyabczz", 1, 7, 10},
    {"[0-9]+", "ab12cd345e", 1, 8, 9},
    {"a.*b", "xaxxbyyb", 1, 1, 8},
    {"x?y", "yxy", 1, 2, 3},
    {"a*", "xaax", 1, 4, 4},
    {"a*", "", 1, 0, 0},
    {"abc", "", 0, 0, 0},
    {"^ab", "abab", 1, 0, 2},
    {"^ab", "xab", 0, 0, 0},
    {"b$", "abab", 1, 3, 4},
    {"^abc$", "abc", 1, 0, 3},
    {"^abc$", "abcd", 0, 0, 0},
    {"abc$", "abcabc", 1, 3, 6},
    {"[^a]", "aaa", 0, 0, 0},
    // "$" matches only at the end of the text.
    {"a$b", "a", 0, 0, 0},
    {"a$b", "ab", 0, 0, 0},
    {"a$b", "a$b", 0, 0, 0},
    // Bytes that are not special stand for themselves.
    {"a^b", "a^b", 1, 0, 3},
    {"a**", "aa*", 1, 2, 3},
    {"*a", "x*a", 1, 1, 3},
    // "]" belongs to a set only as the upper end of a range; "\]" ends it.
    {"[!-]]", "x]", 1, 1, 2},
    {"x\\]", "ax]", 1, 1, 3},
    // Two backslashes and a character stand for the character alone, except
    // right after a group mark, where the mark took the first backslash's place.
    {"x\\\\a", "x\\a", 0, 0, 0},
    {"x\\\\a", "zxa", 1, 1, 3},
    {"\\\\a", "x\\a", 1, 1, 3},
    {"\\.", "a.b", 1, 1, 2},
    // A double-byte character is one code; the give-back returns it whole.
    {".", "\x82\xA0\x82\xA2", 1, 2, 4},
    {"\x82\xA0", "x\x82\xA0y", 1, 1, 3},
    // A half-width katakana (high bit, not a lead byte) is read with the byte
    // after it, yet given back alone: the leading element never gets back to
    // offset 0 here.
    {"\xB1" "a", "\xB1" "a", 0, 0, 0},
    {"\xB1" "a", "x\xB1" "a", 1, 1, 3},
    {"a", "\xB1" "a", 1, 1, 2},
    // The lead-byte table decides the give-back: 0x82 after a katakana begins
    // a character, so two bytes come back at once.
    {".", "\xB1\x82\xA0", 1, 1, 3},
    // A text ending in a high byte: that byte is a character of its own.
    {".", "a\x82", 1, 1, 2},
    {"a.$", "xa\xE0", 1, 1, 3},
    // UTF-8: a character of any length is one code, given back whole; sets
    // hold such characters and ranges compare code points.
    {".", "あい", 1, 3, 6, kUtf8},
    {"^.$", "😀", 1, 0, 4, kUtf8},
    {"[ぁ-ん]+", "abあいz", 1, 5, 8, kUtf8},
    {"[é😀]", "a😀b", 1, 1, 5, kUtf8},
    {"[a-é]", "ü", 0, 0, 0, kUtf8},
    {"[a-é]", "xà", 1, 1, 3, kUtf8},
    {"[^a]$", "aé", 1, 1, 3, kUtf8},
    // A byte that forms no character is one of its own.
    {".", "a\xFF", 1, 1, 2, kUtf8},
    {"a.b", "a\xE3\x81" "b", 0, 0, 0, kUtf8},
    {"a..b", "a\xE3\x81" "b", 1, 0, 4, kUtf8},
    {"^.b", "\xC0\xAF" "b", 0, 0, 0, kUtf8},
};

TEST(RegexExamples, EngineAndReferenceGiveTheDocumentedResults)
{
    for (const Example& ex : kExamples) {
        SCOPED_TRACE(std::string("user text ") + Escape(ex.user) + " on " + Escape(ex.text));
        EnginePair pair(ex.enc);
        std::string pattern = pair.engine().WrapPattern(ex.user);
        ASSERT_EQ(pair.Compile(pattern), "");
        ASSERT_TRUE(pair.compiled());
        EXPECT_EQ(pair.Match(ex.text, 1L << 30), "");

        std::string text = ex.text;
        CRegex& re = pair.engine();
        ASSERT_EQ(re.Match(re.Compile(pattern.c_str()), text.c_str()), ex.found);
        if (ex.found) {
            EXPECT_EQ(re.m_nGroups, 1);
            EXPECT_EQ(re.m_pStart[0] - text.c_str(), ex.from);
            EXPECT_EQ(re.m_pEnd[0] - text.c_str(), ex.to);
        }
    }
}

TEST(RegexExamples, SearchLikeUseOfOneBufferAndManyLines)
{
    // The search reuses one pattern for every line, and lines that cannot
    // match must not disturb the groups of the last success.
    CRegex re;
    re_pattern* p = re.Compile(re.WrapPattern("id=9[0-9]").c_str());
    ASSERT_NE(p, nullptr);
    char line[8192];
    std::strcpy(line, "x id=93 y id=95 z");
    ASSERT_EQ(re.Match(p, line), 1);
    EXPECT_EQ(re.m_pStart[0] - line, 10);
    EXPECT_EQ(re.m_pEnd[0] - line, 15);
    const char* start = re.m_pStart[0];
    std::strcpy(line, "id=8 id=9x");
    EXPECT_EQ(re.Match(p, line), 0);
    EXPECT_EQ(re.m_pStart[0], start);
}

}  // namespace
