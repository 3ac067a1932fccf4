// The document's code page: CP932 (Shift_JIS in the program's locale) or
// UTF-8. Every rule about multi-byte characters lives here and in charset.h.
#pragma once

#include <QByteArray>
#include <QString>
#include <string>

#include "text/charset.h"

// Whether the byte at p of the zero-terminated text begins a double-byte
// character, by the run rule: counting back through the run of lead-byte values
// that ends at p, an odd count means p begins a character. Out of range: 0.
int IsLeadByteAt(const char* text, int p);
// Whether the byte at p is the second byte of a double-byte character.
int IsTrailByteAt(const char* text, int p);
// The longest start of p, at most limit bytes (all of them readable), that ends
// between characters.
int PieceLength(const char* p, int limit);

// The same for text of the given encoding (len bytes readable from p).
int PieceLength(Encoding enc, const char* p, int limit);

// Bytes of the character at i of text (len bytes, i < len): 1 or 2 in CP932
// (a lead byte that ends the text stands alone), 1 to 4 in UTF-8.
inline int CharLength(Encoding enc, const char* text, int len, int i)
{
    if (enc == Encoding::Utf8)
        return Utf8CharLength(reinterpret_cast<const unsigned char*>(text + i), len - i);
    return IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < len ? 2 : 1;
}

// Whether the byte at i of the zero-terminated text (len bytes) is part of a
// word: either byte of a double-byte character (CP932; a second byte of an
// ASCII value too) or part of a letter, digit or mark of any script (UTF-8),
// an ASCII letter or digit, "_" or "-". The double click and the find
// dialog's first text both take their word by it.
bool IsWordByte(Encoding enc, const char* text, int len, int i);

// Whether the avail bytes at p, fewer than the sequence their first byte
// begins would need, are the start of a valid UTF-8 sequence.
bool IsUtf8Prefix(const unsigned char* p, int avail);

// The name of the encoding as a clipboard charset.
const char* CharsetName(Encoding enc);

// Decodes the character at p, of which len bytes are available (len >= 1).
// Returns how many bytes it spans (1 or 2) and stores its code point in *cp:
// U+FFFD for a byte sequence the code page does not define, or for a lead
// byte that has no second byte.
int DecodeChar(const char* p, int len, char32_t* cp);

// Decodes len bytes for display or the clipboard; undefined bytes become U+FFFD.
QString DecodeText(const char* p, int len);
// The same in the given encoding; in UTF-8 each invalid byte becomes U+FFFD.
QString DecodeText(Encoding enc, const char* p, int len);
// The character at p in the given encoding (see DecodeChar).
int DecodeChar(Encoding enc, const char* p, int len, char32_t* cp);

// The bytes as UTF-8 text, as DecodeText reads them (U+FFFD for what the
// encoding leaves undefined), converted in one pass; valid UTF-8 comes back
// as it is, without a copy.
QByteArray ToUtf8(Encoding enc, const QByteArray& bytes);

// Encodes text into the code page; characters it lacks become '?' (one for
// each code point, a pair of surrogates included).
std::string EncodeText(const QString& text);
// The same in the given encoding; UTF-8 lacks nothing, and a lone surrogate becomes '?'.
std::string EncodeText(Encoding enc, const QString& text);
