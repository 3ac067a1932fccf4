// What the match list looks for: the text, its language, case and the
// document's encoding (search/line_filter.h tests lines for it).
#pragma once

#include <string>

#include "text/charset.h"

// The numbers are the mode box's rows.
enum class FilterMode { Plain, Pattern, Pcre2 };

struct FilterQuery {
    FilterMode mode = FilterMode::Plain;
    // In the document's encoding; a PCRE2 expression in UTF-8 in either.
    std::string text;
    bool matchCase = true;
    Encoding encoding = Encoding::Cp932;
};
