/*
 * Builds random byte strings by drawing pieces from fixed lists and appending them with no regard
 * for character boundaries. RandomPattern and RandomText choose the list for the encoding, Join
 * draws how many pieces to take, and Pick draws a piece. All randomness comes from the caller's
 * generator, which advances as it is used, so repeating a run takes the same seed and the same
 * order of calls.
 */
#include "random_cases.h"

namespace {

template <std::size_t N>
const char* Pick(std::mt19937& rng, const char* const (&choices)[N])
{
    // The distribution includes both ends, so N - 1 is the last valid index.
    return choices[std::uniform_int_distribution<std::size_t>(0, N - 1)(rng)];
}

// Up to max choices joined; with runOf, now and then a run of up to 39 bytes
// of one of its two values takes a choice's place.
template <std::size_t N>
std::string Join(std::mt19937& rng, const char* const (&choices)[N], int max, const char* runOf = nullptr)
{
    int n = std::uniform_int_distribution<int>(0, max)(rng);
    std::string s;
    for (int i = 0; i < n; ++i) {
        if (runOf && rng() % 64 == 0)
            s.append(rng() % 40, runOf[rng() % 2 ? 0 : 1]);
        else
            s += Pick(rng, choices);
    }
    return s;
}

}  // namespace

std::string RandomPattern(std::mt19937& rng, int maxTokens, Encoding enc)
{
    // A repeated entry raises a piece's odds: "*" is listed twice and so comes up twice as often
    // as "+".
    static const char* const tokens[] = {
        "a", "b", "c", "a", "b", ".", ".", "$", "^", "*", "+", "?", "*", "[", "]", "-", "[a-c]", "[^a]",
        "[^b-c]", "\\", "\\\\", "\\(", "\\)", "\\.", "\\]", "\x82\xA0", "\x81\x81", "\x81", "\xB1", "\xE0",
        "\xFC", "\x80", "\xA0", "\xFD", "[\x82\xA0-\x82\xA2]", "[^\x81\x40-\x9F\xFC]", "x", "-", "]"};
    static const char* const utf8[] = {
        "a", "b", "a", ".", ".", "$", "^", "*", "+", "?", "*", "[", "]", "-", "[a-c]", "[^a]", "\\", "\\(",
        "\\)", "\\.", "\xC3\xA9", "\xE3\x81\x82", "\xF0\x9F\x98\x80", "[\xC3\xA0-\xC3\xBF]",
        "[^\xE3\x81\x82-\xE3\x82\x93]", "[a\xF0\x9F\x98\x80\xC3\xA9]", "[\xC3\xA9-\xF0\x9F\x98\x80]", "\xC3",
        "\xE3\x81", "\x80", "\xFF", "\xC0\xAF", "\xED\xA0\x80", "x", "-", "]"};
    return enc == Encoding::Utf8 ? Join(rng, utf8, maxTokens) : Join(rng, tokens, maxTokens);
}

std::string RandomText(std::mt19937& rng, int maxPieces, Encoding enc)
{
    // A piece can merge with the one after it: "\x81" followed by "a" is read as the single code
    // 0x8161.
    static const char* const pieces[] = {
        "a", "b", "c", "x", "a", "b", "-", "]", "\\", "*", "^", "$", ".", "\x82\xA0", "\x82\xA2", "\x81\x81",
        "\x81", "\xB1", "\xE0", "\xFC", "\xA0", "\x80", "\xFD", "\xFF", "\x9F\x40", "\xE0\xE0", " "};
    static const char* const utf8[] = {
        "a", "b", "c", "x", "a", "b", "-", "]", "\\", "*", "$", ".", " ", "\xC3\xA9", "\xC3\xBF",
        "\xE3\x81\x82", "\xE3\x81\x84", "\xF0\x9F\x98\x80", "\x80", "\xBF", "\xC3", "\xE3\x81",
        "\xF0\x9F\x98", "\xFE", "\xFF", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE0\x80\x80"};
    return enc == Encoding::Utf8 ? Join(rng, utf8, maxPieces, "\x80\xE3") : Join(rng, pieces, maxPieces, "\x81\xE0");
}
