// A run of characters that every match of a PCRE2 expression holds, read
// from its text, so that the listing can look for the run's bytes before it
// asks the engine. The reading is cautious: the longest run of characters
// that stand for themselves outside groups and classes, with none of them
// optional or repeated in between; nothing for an expression with
// alternatives at its top, with options, verbs, quoting, or escapes that take
// arguments, since those may say otherwise.
#pragma once

#include <string>
#include <string_view>

// pattern and the run in UTF-8; empty when no run is known.
std::string RequiredRun(std::string_view pattern);
