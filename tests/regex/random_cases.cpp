#include "random_cases.h"

namespace {

template <std::size_t N>
const char* Pick(std::mt19937& rng, const char* const (&choices)[N])
{
    return choices[std::uniform_int_distribution<std::size_t>(0, N - 1)(rng)];
}


std::string RandomUtf8Pattern(std::mt19937& rng, int maxTokens)
{
    static const char* const tokens[] = {
        "a", "b", "a", ".", ".", "$", "^", "*", "+", "?", "*", "[", "]", "-", "[a-c]", "[^a]", "\\", "\\(",
        "\\)", "\\.", "\xC3\xA9", "\xE3\x81\x82", "\xF0\x9F\x98\x80", "[\xC3\xA0-\xC3\xBF]",
        "[^\xE3\x81\x82-\xE3\x82\x93]", "[a\xF0\x9F\x98\x80\xC3\xA9]", "[\xC3\xA9-\xF0\x9F\x98\x80]", "\xC3",
        "\xE3\x81", "\x80", "\xFF", "\xC0\xAF", "\xED\xA0\x80", "x", "-", "]"};
    int n = std::uniform_int_distribution<int>(0, maxTokens)(rng);
    std::string p;
    for (int i = 0; i < n; ++i)
        p += Pick(rng, tokens);
    return p;
}

std::string RandomUtf8Text(std::mt19937& rng, int maxPieces)
{
    static const char* const pieces[] = {
        "a", "b", "c", "x", "a", "b", "-", "]", "\\", "*", "$", ".", " ", "\xC3\xA9", "\xC3\xBF",
        "\xE3\x81\x82", "\xE3\x81\x84", "\xF0\x9F\x98\x80", "\x80", "\xBF", "\xC3", "\xE3\x81",
        "\xF0\x9F\x98", "\xFE", "\xFF", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE0\x80\x80"};
    int n = std::uniform_int_distribution<int>(0, maxPieces)(rng);
    std::string t;
    for (int i = 0; i < n; ++i) {
        if (rng() % 64 == 0)
            t.append(rng() % 40, static_cast<char>(rng() % 2 ? 0x80 : 0xE3));
        else
            t += Pick(rng, pieces);
    }
    return t;
}

}  // namespace

std::string RandomPattern(std::mt19937& rng, int maxTokens, Encoding enc)
{
    if (enc == Encoding::Utf8)
        return RandomUtf8Pattern(rng, maxTokens);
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

std::string RandomText(std::mt19937& rng, int maxPieces, Encoding enc)
{
    if (enc == Encoding::Utf8)
        return RandomUtf8Text(rng, maxPieces);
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
