// Offsets of 64 bits kept in 32: the low word, and the 4 GiB step of the
// file the offset lies in (its high word). The line index and the batches of
// its build store offsets so; this is the arithmetic both use.
#pragma once

#include <cstdint>

// The 4 GiB step offset lies in: 0 for the file's first 4 GiB.
constexpr uint64_t StepOf(int64_t offset) { return static_cast<uint64_t>(offset) >> 32; }
// The offset of low word low in step step.
constexpr int64_t InStep(uint64_t step, uint32_t low) { return static_cast<int64_t>(step << 32 | low); }
// The offset at or past base, and less than 4 GiB past it, whose low word is low.
constexpr int64_t NearPast(int64_t base, uint32_t low)
{
    return base + static_cast<uint32_t>(low - static_cast<uint32_t>(base));
}
