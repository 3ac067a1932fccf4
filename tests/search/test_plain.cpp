// The plain comparison of a search text with one line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/plain.h"

namespace {

// ア is 0x83 0x41: its second byte is the letter A.
const std::string kA = "\x83\x41";

struct PlainCase {
    const char* name;
    std::string text;
    std::string find;
    int forwardCol, forward;    // FindPlainForward from forwardCol
    int backwardCol, backward;  // FindPlainBackward from backwardCol
    Encoding enc = Encoding::Cp932;
};

void PrintTo(const PlainCase& c, std::ostream* os) { *os << c.name; }

constexpr int kEnd = 1000;  // a start column past the end of every text

class PlainTest : public testing::TestWithParam<PlainCase> {};

// The text sits in a buffer of exactly its length, with no terminator after it,
// so a read past the end shows under the address sanitizer.
TEST_P(PlainTest, FindsTheOccurrenceNearestTheStart)
{
    const PlainCase& c = GetParam();
    std::vector<char> exact(c.text.begin(), c.text.end());
    const int len = static_cast<int>(exact.size());
    EXPECT_EQ(FindPlainForward(c.enc, exact.data(), len, c.forwardCol, c.find), c.forward);
    EXPECT_EQ(FindPlainBackward(exact.data(), len, c.backwardCol, c.find), c.backward);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlainTest,
    testing::Values(
        PlainCase{"AtStart", "abcabc", "abc", 0, 0, 2, 0},
        PlainCase{"CaretInsideOccurrence", "xxabcabc", "abc", 3, 5, 4, 2},
        PlainCase{"AfterCaretNone", "abcab", "abc", 1, -1, kEnd, 0},
        PlainCase{"SingleByte", "xyz", "z", 0, 2, 1, -1},
        PlainCase{"SecondByteChecked", "axaxab", "ab", 0, 4, 3, -1},
        PlainCase{"TailCutByLineEnd", "xab", "abc", 0, -1, kEnd, -1},
        PlainCase{"LongerThanLine", "ab", "abcdef", 0, -1, kEnd, -1},
        PlainCase{"EmptyFindNeverMatches", "abc", "", 0, -1, kEnd, -1},
        PlainCase{"EmptyLine", "", "a", 0, -1, kEnd, -1},
        PlainCase{"StartPastTheEnd", "abc", "c", kEnd, -1, kEnd, 2},
        // Forward steps over the double-byte character whole; backward goes byte by byte.
        PlainCase{"TrailByteForwardSkipped", kA + "A", "A", 0, 2, 1, 1},
        PlainCase{"TrailByteOnlyBackward", kA + "x", "Ax", 0, -1, kEnd, 1},
        PlainCase{"WalkStartsAtStartColumn", kA + "A", "A", 1, 1, 0, -1},
        // A run of lead-byte values pairs up from the start column.
        PlainCase{"LeadRunEven", "\x82\x82\x82\x82x", "\x82x", 0, -1, kEnd, 3},
        PlainCase{"LeadRunOdd", "a\x82\x82\x82x", "\x82\x82", 1, 1, kEnd, 2},
        PlainCase{"LeadRunAfterCandidate", "\x82\x82" "a\x82\x82" "a\x82\x82", "\x82\x82", 1, 3, kEnd, 6},
        PlainCase{"LeadByteLastOfLine", "ab\x82", "\x82", 0, 2, 1, -1},
        PlainCase{"DoubleByteText", "x" + kA + kA, kA, 0, 1, kEnd, 3},
        // UTF-8: no match begins inside a valid sequence; a byte that belongs
        // to none (a stray continuation, a cut sequence's lead) begins its own.
        PlainCase{"Utf8InsideSkipped", "\xC3\xA9\xA9", "\xA9", 0, 2, kEnd, 2, Encoding::Utf8},
        PlainCase{"Utf8FourByteSkipped", "a\xF0\x9F\x98\x80\x98", "\x98", 0, 5, 4, 3, Encoding::Utf8},
        PlainCase{"Utf8CutSequence", "\xE3\x81x\x81", "\x81", 0, 1, kEnd, 3, Encoding::Utf8},
        PlainCase{"Utf8Character", "x\xE3\x81\x82\xE3\x81\x82", "\xE3\x81\x82", 2, 4, kEnd, 4, Encoding::Utf8},
        PlainCase{"Utf8TrailAtLineEnd", "ab\xE3\x81", "\x81", 0, 3, kEnd, 3, Encoding::Utf8}),
    [](const testing::TestParamInfo<PlainCase>& info) { return std::string(info.param.name); });

}  // namespace
