/*
 * Matches a compiled pattern against one line, and picks from its literals the bytes a line must
 * hold to match. A null pattern gives no match and no bytes.
 */
#include "search/pattern.h"

#include <cstring>

#include "regex/regex.h"
#include "search/search.h"

int MatchPatternInLine(CRegex& re, re_pattern* pattern, const char* text, int len, int startCol, int* start,
                       int* end)
{
    if (!pattern || startCol < 0 || startCol > len)
        return 0;
    // The engine sees only the tail, but columns count from text: a match 2 bytes into a tail from
    // column 4 starts at 6.
    if (!re.Match(pattern, text + startCol, len - startCol) || re.m_nGroups < 1)
        return 0;
    *start = static_cast<int>(re.m_pStart[0] - text);
    *end = static_cast<int>(re.m_pEnd[0] - text);
    return 1;
}

std::string_view PatternRequiredBytes(const re_pattern* pattern)
{
    std::string_view best;
    if (!pattern)
        return best;
    auto consider = [&](const re_literal& literal) {
        // A zero stands for the end of the text, which the file does not hold.
        std::string_view run(reinterpret_cast<const char*>(literal.bytes), literal.len);
        // Only the part before the zero counts: "ab", zero, "cde" gives "ab".
        run = FileBytes(run.substr(0, std::min(run.find('\0'), run.size())));
        if (run.size() > best.size())
            best = run;
    };
    consider(pattern->prefix);
    consider(pattern->suffix);
    for (int i = 0; i < pattern->nrequired; ++i)
        consider(pattern->required[i]);
    // Points into the pattern's literals, so it must not outlive them.
    return best;
}
