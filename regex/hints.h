// What the compiler learns about a finished pattern for the matcher's shortcuts.
#pragma once

#include "regex/regex.h"

// Fills every element's rest_first, rest_byte and any, and the pattern's
// prefix, suffix and required bytes.
void prepare_hints(re_pattern* pattern);

inline bool has_byte(const std::uint64_t* bits, unsigned char b)
{
    return (bits[b >> 6] >> (b & 63)) & 1;
}
