// Tokenizing a text by separator bytes, with double-quote grouping.
#pragma once

#include <string>
#include <vector>

inline constexpr int kSplitMaxText = 4095;   // bytes of a text to split
inline constexpr int kSplitMaxTokens = 1024;

// Splits text at any byte of separators; a stretch between double quotes stays
// inside its token, separators included. Leading, trailing and repeated
// separators give no empty tokens. With strip, a token longer than two bytes
// that begins and ends with a quote loses those two quotes. Returns the number
// of tokens stored in out, or -1 after a reported failure (text too long, too
// many tokens, a quote left open), out then unchanged. Bytes are compared one
// at a time: double-byte characters get no special treatment.
int SplitString(std::vector<std::string>& out, const char* text, const char* separators, bool strip);
