// The byte rules of the two document encodings, free of Qt so that the
// pattern engine shares them. CP932 (Shift_JIS): a lead-byte value and the
// byte after it form one character. UTF-8: a valid sequence of one to four
// bytes is one character; every byte that begins none (a stray continuation
// byte, an overlong form, a surrogate, a truncated sequence, 0xF5..0xFF) is a
// character of its own.
#pragma once

enum class Encoding { Cp932, Utf8 };

// The UTF-8 byte-order mark, EF BB BF.
inline constexpr int kUtf8BomLength = 3;

// Whether a byte value begins a double-byte character of CP932 (the value alone).
inline bool IsLeadByte(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

inline bool IsUtf8Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the valid UTF-8 sequence at p, of which avail bytes (>= 1) are
// readable: 1 to 4, or 0 when the bytes there begin no valid sequence.
inline int Utf8SequenceLength(const unsigned char* p, int avail)
{
    const unsigned c = p[0];
    if (c < 0x80)
        return 1;
    int n;
    unsigned lo = 0x80, hi = 0xBF;  // the second byte's range
    if (c < 0xC2)
        return 0;
    if (c < 0xE0) {
        n = 2;
    } else if (c < 0xF0) {
        n = 3;
        lo = c == 0xE0 ? 0xA0 : lo;  // no overlong form
        hi = c == 0xED ? 0x9F : hi;  // no surrogate
    } else if (c < 0xF5) {
        n = 4;
        lo = c == 0xF0 ? 0x90 : lo;
        hi = c == 0xF4 ? 0x8F : hi;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (avail < n || p[1] < lo || p[1] > hi)
        return 0;
    for (int i = 2; i < n; ++i)
        if (!IsUtf8Continuation(p[i]))
            return 0;
    return n;
}

// Bytes of the UTF-8 character at p (avail >= 1 readable): 1 to 4.
inline int Utf8CharLength(const unsigned char* p, int avail)
{
    const int n = Utf8SequenceLength(p, avail);
    return n ? n : 1;
}

// Bytes of the UTF-8 character that ends right before p, where p begins a
// character and before bytes (>= 1) precede it that may belong to it.
inline int Utf8LengthBefore(const unsigned char* p, int before)
{
    if (!IsUtf8Continuation(p[-1]))
        return 1;
    for (int k = 2; k <= 4 && k <= before; ++k) {
        if (!IsUtf8Continuation(p[-k]))
            return Utf8SequenceLength(p - k, k) == k ? k : 1;
    }
    return 1;
}

// The code point of the valid sequence of n bytes at p.
inline char32_t Utf8CodePoint(const unsigned char* p, int n)
{
    switch (n) {
    case 1: return p[0];
    case 2: return (char32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
    case 3: return (char32_t(p[0] & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    default:
        return (char32_t(p[0] & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6)
               | (p[3] & 0x3F);
    }
}

// Where the character that holds the byte at p begins, looking back no
// further than from (a position that begins a character).
inline int Utf8CharStart(const unsigned char* text, int len, int from, int p)
{
    if (!IsUtf8Continuation(text[p]))
        return p;
    for (int k = 1; k <= 3 && p - k >= from; ++k) {
        if (!IsUtf8Continuation(text[p - k]))
            return Utf8SequenceLength(text + p - k, len - (p - k)) > k ? p - k : p;
    }
    return p;
}

// Whether the byte at p of text (len bytes) begins a character, given that
// the byte at known (<= p) begins one; known moves on to a later position
// that is known to begin one, so that a walk forward stays linear.
inline bool BeginsChar(Encoding enc, const char* text, int len, int& known, int p)
{
    if (enc == Encoding::Utf8) {
        known = Utf8CharStart(reinterpret_cast<const unsigned char*>(text), len, known, p);
        return known == p;
    }
    // The lead-byte values right before p pair up into characters from the
    // known boundary on: an even run means p begins a character.
    int q = p;
    while (q > known && IsLeadByte(static_cast<unsigned char>(text[q - 1])))
        --q;
    const bool begins = (p - q) % 2 == 0;
    known = begins ? p : p + 1;  // p is a second byte: the next byte begins a character
    return begins;
}
