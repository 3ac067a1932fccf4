// A search host for the tests of the search loops over a document: a plain
// text, or (with a leading '/') a pattern, as the view searches them.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "regex/regex.h"
#include "search/pattern.h"
#include "search/plain.h"
#include "search/search.h"

class FindHost : public CSearchHost {
public:
    explicit FindHost(const std::string& find)
    {
        // An empty text reads the terminating zero here and so counts as plain.
        if (find[0] == '/')
            m_pattern = m_re.Compile(m_re.WrapPattern(find.c_str() + 1).c_str());
        else
            m_find = find;
    }
    int MatchForward(const char* text, int len, int startCol, int* start, int* end) override
    {
        // A start outside the line moves to its nearer end: in a line of 10 bytes, -1 becomes 0
        // and 99 becomes 10.
        startCol = std::clamp(startCol, 0, len);
        if (m_pattern)
            return MatchPatternInLine(m_re, m_pattern, text, len, startCol, start, end);
        return Report(FindPlainForward(Encoding::Cp932, text, len, startCol, m_find), start, end);
    }
    int MatchBackward(const char* text, int len, int startCol, int* start, int* end) override
    {
        return Report(FindPlainBackward(text, len, startCol, m_find), start, end);
    }
    std::string_view RequiredBytes(bool forward) override
    {
        return forward && m_pattern ? PatternRequiredBytes(m_pattern) : FileBytes(m_find);
    }
    bool Progress(Row) override { return true; }
    // Ask this before searching backward: MatchBackward looks only for m_find, which stays empty
    // for a pattern.
    bool Backward() const { return !m_pattern; }

private:
    // A negative p means no match and leaves start and end untouched. Otherwise end lies one past
    // the match: p = 4 with a 3-byte text gives 4 and 7.
    int Report(int p, int* start, int* end)
    {
        if (p < 0)
            return 0;
        *start = p;
        *end = p + static_cast<int>(m_find.size());
        return 1;
    }
    CRegex m_re;
    // Null selects the plain search.
    re_pattern* m_pattern = nullptr;
    std::string m_find;
};
