// Exact, case-sensitive comparison of a search text with one line of text in
// the document's code page.
#pragma once

#include <string_view>

#include "text/charset.h"

// The first occurrence of find in text[0, len) that begins at or after
// startCol on a character boundary of the encoding (characters are stepped
// over whole from startCol); -1 when there is none or find is empty.
int FindPlainForward(Encoding enc, const char* text, int len, int startCol, std::string_view find);

// The last occurrence of find that begins at or before startCol, at any byte
// (a match may begin on the second byte of a double-byte character); -1 when
// there is none or find is empty.
int FindPlainBackward(const char* text, int len, int startCol, std::string_view find);
