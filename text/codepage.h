// The document's code page (CP932, Shift_JIS in the program's locale).
// Every rule about multi-byte characters lives here.
#pragma once

#include <QString>
#include <string>

// Whether a byte value begins a double-byte character (the value alone).
inline bool IsLeadByte(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Whether the byte at p of the zero-terminated text begins a double-byte
// character, by the run rule: counting back through the run of lead-byte values
// that ends at p, an odd count means p begins a character. Out of range: 0.
int IsLeadByteAt(const char* text, int p);
// Whether the byte at p is the second byte of a double-byte character.
int IsTrailByteAt(const char* text, int p);
// The longest start of p, at most limit bytes (all of them readable), that ends
// between characters.
int PieceLength(const char* p, int limit);

// Decodes the character at p, of which len bytes are available (len >= 1).
// Returns how many bytes it spans (1 or 2) and stores its code point in *cp:
// U+FFFD for a byte sequence the code page does not define, or for a lead
// byte that has no second byte.
int DecodeChar(const char* p, int len, char32_t* cp);

// Decodes len bytes for display or the clipboard; undefined bytes become U+FFFD.
QString DecodeText(const char* p, int len);

// Encodes text into the code page; characters it lacks become '?'.
std::string EncodeText(const QString& text);
