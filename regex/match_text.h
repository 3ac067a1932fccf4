// The text of one Match call, with what the matcher learns about it once per
// call: where its last high byte is, and its lead bytes by the run rule.
#pragma once

#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "text/charset.h"

// In CP932 the give-back asks the code page's lead-byte table, while reading
// a code asks only for the high bit.

class MatchText {
public:
    MatchText(const char* text, int len) : t(reinterpret_cast<const unsigned char*>(text)), len(len) {}

    const unsigned char* const t;
    const int len;

    // Offset of the last byte with the high bit set, or -1.
    int last_high()
    {
        if (m_lastHigh == kUnknown)
            m_lastHigh = find_last_high();
        return m_lastHigh;
    }

    // 1 when the byte at n is the second byte of a double-byte character.
    int is_trail_at(int n) { return n >= 1 && n < len && lead_at(n - 1); }

private:
    static constexpr int kUnknown = -2;
    static constexpr int kTableBits = 8192;

    int find_last_high() const
    {
        int i = len;
#ifdef __SSE2__
        for (; i >= 16; i -= 16) {
            unsigned mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i - 16)));
            if (mask)
                return i - 16 + 31 - __builtin_clz(mask);
        }
#endif
        while (i > 0 && t[i - 1] < 0x80)
            --i;
        return i - 1;
    }

    // The run rule: a byte is a lead byte when its value is a lead-byte value
    // and the byte before it is not a lead byte.
    bool lead_at(int i)
    {
        if (i > last_high())
            return false;
        if (m_lastHigh < kTableBits) {
            if (!m_tableReady)
                fill_table();
            return (m_lead[i >> 6] >> (i & 63)) & 1;
        }
        int run = 0;
        while (i - run >= 0 && IsLeadByte(t[i - run]))
            ++run;
        return run & 1;
    }

    // Lead bytes of the text up to its last high byte, in one pass.
    void fill_table()
    {
        std::memset(m_lead, 0, (m_lastHigh / 64 + 1) * 8);
        bool prev = false;
        for (int i = 0; i <= m_lastHigh; ++i) {
            prev = !prev && IsLeadByte(t[i]);
            if (prev)
                m_lead[i >> 6] |= std::uint64_t{1} << (i & 63);
        }
        m_tableReady = true;
    }

    int m_lastHigh = kUnknown;
    bool m_tableReady = false;
    std::uint64_t m_lead[kTableBits / 64];
};
