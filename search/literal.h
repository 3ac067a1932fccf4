// A run of bytes that every match of a search pattern must contain, so that a
// line without it can be passed over without running the matcher.
#pragma once

#include <string>

// The longest such run found in the user's pattern text (as typed in the find
// dialog, before it is wrapped); empty when none is known. Only the part before
// the first backslash or bracket is read, where every element is a plain byte
// or code, '.' or '$', with an optional '*', '+' or '?'.
std::string RequiredLiteral(const char* userText);
