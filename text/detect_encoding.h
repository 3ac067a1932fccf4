// Which encoding a file is written in, found from its first bytes.
//
// A file opens as UTF-8 when it begins with the UTF-8 byte-order mark, or
// when its first 64 KiB (cut after their last line feed) are valid UTF-8
// with multi-byte characters (a sequence cut by the end of those bytes counts
// as valid) and those characters are more plausible text in UTF-8 than in
// CP932; every other file opens as CP932, the program's own code page.
//
// Why plausibility: bytes that are valid UTF-8 may be CP932 all the same. A
// pair of half-width katakana with a first byte C2..DF and a second A1..BF is
// a two-byte sequence (ﾃｽﾄｶ reads ýĶ, ﾂｱ reads ±), and a kanji of the second
// level followed by a character whose second byte is ASCII can form a
// three-byte one (E0 A0 81 40 reads U+0801 and @). So the two readings vote:
//  - a character of four bytes (emoji and the rest beyond U+FFFF): UTF-8;
//  - one of three bytes: UTF-8, but CP932 in the blocks that text hardly
//    uses (U+0800..U+08FF, the CJK extension A, Yi and its neighbours,
//    private use) and for a code point that is not assigned;
//  - a letter or mark of two bytes, by its word (the run of letters and
//    marks it stands in, with the digits, "_", "-" and "'" that join them):
//    a word with an ASCII letter (José) votes UTF-8; so does one whose letters
//    and marks share one script, unless every one of them fits a pair of
//    half-width katakana (ýĶ) and only a word of two letters or more of the
//    everyday Greek, Cyrillic, Armenian, Hebrew or Arabic alphabet outweighs
//    that (ελληνικά); every other word, and a mark that follows no letter,
//    votes CP932;
//  - any other character of two bytes: a control (U+0080..U+009F) or an
//    unassigned code point votes CP932;
//  - each character that the CP932 reading leaves undefined votes UTF-8.
// UTF-8 needs more of these votes than CP932. Where none is cast, the signs
// of Latin-1 (©, °, ±) decide: one beside an ASCII letter or digit, across
// blanks and punctuation (25°C, Copyright © 2024), votes UTF-8; one that
// fits a pair of half-width katakana and stands apart votes CP932. A tie
// opens as CP932. Each byte is looked at a few times at most, in 64 KiB.
#pragma once

#include "text/charset.h"

// The encoding of a file that begins with these len bytes; *bom tells
// whether they begin with the UTF-8 byte-order mark.
Encoding DetectEncoding(const char* p, int len, bool* bom);
