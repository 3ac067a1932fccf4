// Random patterns and texts from the pattern language's alphabet, for the
// differential test.
#pragma once

#include <random>
#include <string>

#include "text/charset.h"

// A pattern of up to maxTokens pieces: literals, specials, group marks, sets,
// double-byte characters and lone high bytes (in UTF-8: characters of two to
// four bytes, sets and ranges of them, and bytes that form no character).
std::string RandomPattern(std::mt19937& rng, int maxTokens, Encoding enc = Encoding::Cp932);

// A text of up to maxPieces pieces: ASCII, double-byte characters, lone high
// bytes and half-width katakana, and now and then a long run of lead bytes
// (in UTF-8: characters of every length and invalid sequences of every kind).
std::string RandomText(std::mt19937& rng, int maxPieces, Encoding enc = Encoding::Cp932);
