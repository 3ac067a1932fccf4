// Base64 (RFC 4648 alphabet and pad, no line breaks), used to keep binary
// records as text values in the settings store.
#pragma once

// The decoder keeps at most this many characters of a text...
inline constexpr int kBase64MaxKept = 31999;
// ...so no decoding ever yields more than this many bytes.
inline constexpr int kBase64MaxDecoded = kBase64MaxKept / 4 * 3;

// Writes the Base64 text of n bytes into out and returns the number of
// characters written, 4 * ceil(n / 3). No terminating zero is written.
int Base64Encode(char* out, const void* data, int n);

// Decodes a zero-terminated text into out and returns the number of bytes, or
// -1 when the text is not valid Base64 or too long (the latter reported).
// Characters outside the alphabet and "=" are skipped. out must hold 3 bytes
// for every 4 characters kept; nothing past that is written, even for an
// invalid text. Not re-entrant: the filtered text goes to a shared work area.
int Base64Decode(unsigned char* out, const char* text);
