#include "random_cases.h"

namespace {

template <std::size_t N>
const char* Pick(std::mt19937& rng, const char* const (&choices)[N])
{
    return choices[std::uniform_int_distribution<std::size_t>(0, N - 1)(rng)];
}

}  // namespace

std::string RandomPattern(std::mt19937& rng, int maxTokens)
{
    static const char* const tokens[] = {
        "a", "b", "c", "a", "b", ".", ".", "$", "^", "*", "+", "?", "*", "[", "]", "-", "[a-c]", "[^a]",
        "[^b-c]", "\\", "\\\\", "\\(", "\\)", "\\.", "\\]", "\x82\xA0", "\x81\x81", "\x81", "\xB1", "\xE0",
        "\xFC", "\x80", "\xA0", "\xFD", "[\x82\xA0-\x82\xA2]", "[^\x81\x40-\x9F\xFC]", "x", "-", "]"};
    int n = std::uniform_int_distribution<int>(0, maxTokens)(rng);
    std::string p;
    for (int i = 0; i < n; ++i)
        p += Pick(rng, tokens);
    return p;
}

std::string RandomText(std::mt19937& rng, int maxPieces)
{
    static const char* const pieces[] = {
        "a", "b", "c", "x", "a", "b", "-", "]", "\\", "*", "^", "$", ".", "\x82\xA0", "\x82\xA2", "\x81\x81",
        "\x81", "\xB1", "\xE0", "\xFC", "\xA0", "\x80", "\xFD", "\xFF", "\x9F\x40", "\xE0\xE0", " "};
    int n = std::uniform_int_distribution<int>(0, maxPieces)(rng);
    std::string t;
    for (int i = 0; i < n; ++i) {
        if (rng() % 64 == 0)
            t.append(rng() % 40, static_cast<char>(rng() % 2 ? 0x81 : 0xE0));
        else
            t += Pick(rng, pieces);
    }
    return t;
}
