#include "search/prefilter.h"

#include "regex/regex.h"
#include "search/required_literals.h"

std::unique_ptr<CPrefilter> CPrefilter::Compile(const FilterQuery& query)
{
    if (query.text.empty())
        return nullptr;
    const bool caseless = !query.matchCase;
    LiteralSet set;
    switch (query.mode) {
    case FilterMode::Plain: set = PlainLiterals(query.text, caseless, query.encoding); break;
    case FilterMode::Pattern:
        set = PatternLiterals(CRegex().WrapPattern(query.text.c_str()), caseless, query.encoding);
        break;
    case FilterMode::Pcre2: set = RegexLiterals(query.text, caseless, query.encoding); break;
    }
    if (set.literals.empty())
        return nullptr;
    return std::make_unique<CPrefilter>(std::move(set), query.encoding);
}
