// The literals that a match of the match list's filter must hold, read from
// its text: a full regular expression, a pattern of the system's own
// language, or a plain text. Every match holds at least one of
// them; when the expression is only a choice among literals, they are exactly
// those. What the reader does not know for sure it takes as "any text": a
// class of many characters, an escape of a kind, a back-reference, a
// recursion, a lookaround (which consumes nothing). What could change the
// meaning of the rest (extended syntax, verbs, callouts, conditions, a brace
// that is no count) makes it find nothing.
//
// Characters are read as the engine will read them: UTF-8 sequences in a
// UTF-8 document, one or two bytes of Shift_JIS otherwise. Without case, an
// ASCII letter matches either case; in UTF-8 the engine folds k and s with
// the Kelvin and long s signs too, which join the set as literals of their
// own; every other character that may have a case (UTF-8 characters beyond
// ASCII but those of the kinds HasNoCase names, the full-width, Greek and
// Cyrillic letters of Shift_JIS) counts as any character there.
#pragma once

#include <string_view>

#include "search/literal_finder.h"
#include "text/charset.h"

// Whether a character is of a kind that has no case in Unicode (letters
// without case as kana and ideographs, digits, punctuation, spaces, math,
// currency and modifier symbols): the engine folds it to nothing else.
bool HasNoCase(char32_t code);

// The literals of pattern, or none: then every line must be tested.
LiteralSet RegexLiterals(std::string_view pattern, bool caseless, Encoding encoding);

// The same for a pattern of the system's own language, as CRegex::WrapPattern
// gives it to the compiler (without case: ASCII letters alone are folded).
LiteralSet PatternLiterals(std::string_view wrapped, bool caseless, Encoding encoding);

// The same for a text searched as it stands (no character is special).
LiteralSet PlainLiterals(std::string_view text, bool caseless, Encoding encoding);
