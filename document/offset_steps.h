// Offsets of 64 bits kept in 32: the line-end finder records the low word of
// each line start within its piece, and the offset comes back from a known
// offset before it.
#pragma once

#include <cstdint>

// The offset at or past base, and less than 4 GiB past it, whose low word is low.
constexpr int64_t NearPast(int64_t base, uint32_t low)
{
    return base + static_cast<uint32_t>(low - static_cast<uint32_t>(base));
}
