// Unsigned LEB128: seven bits a byte, low bits first, the high bit set on
// every byte but the last. Small numbers take one byte; a 64-bit one ten.
#pragma once

#include <cstdint>

// Appends v to out, anything with push_back of a byte.
template <typename Bytes>
void PutLeb128(Bytes& out, uint64_t v)
{
    while (v >= 0x80) {
        out.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<uint8_t>(v));
}

// Reads one number from p, which moves past it; false when the bytes end
// before it does or it does not fit in 64 bits (p is then undefined).
inline bool GetLeb128(const uint8_t*& p, const uint8_t* end, uint64_t* v)
{
    uint64_t value = 0;
    for (int shift = 0; p < end && shift < 64; shift += 7) {
        const uint8_t byte = *p++;
        if (shift == 63 && byte > 1)
            return false;
        value |= static_cast<uint64_t>(byte & 0x7F) << shift;
        if (!(byte & 0x80)) {
            *v = value;
            return true;
        }
    }
    return false;
}
