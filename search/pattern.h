// Running a compiled search pattern over one line.
#pragma once

#include <string_view>

class CRegex;
struct re_pattern;

// Matches pattern against the line from startCol (a '^' anchors there). On a
// match, its columns are those of group 0 in the whole line; returns 1. No
// pattern, or a pattern without group 0, never matches.
int MatchPatternInLine(CRegex& re, re_pattern* pattern, const char* text, int len, int startCol, int* start,
                       int* end);

// The longest run of bytes that the file holds in every line the pattern
// matches (see FileBytes); empty when it knows of none.
std::string_view PatternRequiredBytes(const re_pattern* pattern);
