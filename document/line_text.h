// The text of one row: the limits every reader of a row works within, and
// how a row's text is made from the bytes the file holds for it. Shared by
// the document, its index builders and the threads that read the file on
// their own, so it depends on nothing else of the document.
#pragma once

#include "text/charset.h"

constexpr int kLineBuffer = 8192;   // every reader's line buffer
constexpr int kMaxLineText = 8190;  // longest text of one indexed row

// What a line's text holds in place of a zero byte of the file, which would
// end the text early for every reader: an undefined single byte of the code
// page, shown as the replacement mark.
constexpr char kZeroSubstitute = '\xFF';

// The text of a line from the n bytes between its start and the next line's
// start, as ReadLine gives it, into out (kLineBuffer bytes); its length.
int CopyLineText(char* out, const char* p, int n, bool crLineEnds, Encoding enc);
