// Random patterns and texts from the pattern language's alphabet, for the
// differential test.
#pragma once

#include <random>
#include <string>

// A pattern of up to maxTokens pieces: literals, specials, group marks, sets,
// double-byte characters and lone high bytes.
std::string RandomPattern(std::mt19937& rng, int maxTokens);

// A text of up to maxPieces pieces: ASCII, double-byte characters, lone high
// bytes and half-width katakana, and now and then a long run of lead bytes.
std::string RandomText(std::mt19937& rng, int maxPieces);
