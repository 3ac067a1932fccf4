#include "search/pattern.h"

#include "regex/regex.h"

int MatchPatternInLine(CRegex& re, re_pattern* pattern, const char* text, int len, int startCol, int* start,
                       int* end)
{
    if (!pattern || startCol < 0 || startCol > len)
        return 0;
    if (!re.Match(pattern, text + startCol, len - startCol) || re.m_nGroups < 1)
        return 0;
    *start = static_cast<int>(re.m_pStart[0] - text);
    *end = static_cast<int>(re.m_pEnd[0] - text);
    return 1;
}
