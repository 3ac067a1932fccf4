#include "search/prefilter.h"

#include <algorithm>

#include "regex/regex.h"
#include "search/required_literals.h"
#include "search/utf8_copy.h"

namespace {

// Literals read from the UTF-8 text the engine reads of a Shift_JIS file, as
// the file's bytes: each one cut to its longest run of characters that one
// code alone stands for, which every text holding the literal holds. A
// literal with a character that the code page lacks is in no line, and goes.
// None when a literal has no such run.
LiteralSet InCp932(LiteralSet set)
{
    std::erase_if(set.literals, [](const std::string& literal) { return CUtf8Copy::Cp932Lacks(literal); });
    for (std::string& literal : set.literals) {
        std::string bytes = CUtf8Copy::UniqueCp932Run(literal);
        if (bytes.empty())
            return {};
        CUtf8Copy back;
        back.Decode(bytes.data(), static_cast<int>(bytes.size()));
        // Cut, a literal is only a part of the match; without case a
        // double-byte character's second byte may fold like a letter.
        const bool whole = std::string_view(back.Data(), back.Size()) == literal;
        const bool high = std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        if (!whole || (set.caseless && high))
            set.exact = false;
        literal = std::move(bytes);
    }
    std::sort(set.literals.begin(), set.literals.end());
    set.literals.erase(std::unique(set.literals.begin(), set.literals.end()), set.literals.end());
    return set;
}

}  // namespace

std::unique_ptr<CPrefilter> CPrefilter::Compile(const FilterQuery& query)
{
    if (query.text.empty())
        return nullptr;
    const bool caseless = !query.matchCase;
    // Plain text without case and expressions are read by the engine in UTF-8.
    const bool inUtf8 = query.mode == FilterMode::Pcre2 || (query.mode == FilterMode::Plain && caseless);
    LiteralSet set;
    switch (query.mode) {
    case FilterMode::Plain:
        if (inUtf8 && query.encoding == Encoding::Cp932) {
            CUtf8Copy text;
            text.Decode(query.text.data(), static_cast<int>(query.text.size()));
            set = PlainLiterals(std::string_view(text.Data(), text.Size()), caseless, Encoding::Utf8);
        } else {
            set = PlainLiterals(query.text, caseless, query.encoding);
        }
        break;
    case FilterMode::Pattern:
        set = PatternLiterals(CRegex().WrapPattern(query.text.c_str()), caseless, query.encoding);
        // ASCII with no sign of the language is its own one literal: a match
        // wherever the pattern's steps reach it, which they do after ASCII.
        set.exact = set.literals.size() == 1 && set.literals[0].size() == query.text.size()
                    && CUtf8Copy::IsAscii(query.text.data(), static_cast<int>(query.text.size()))
                    && query.text.find_first_of("^$.[]*+?\\(){}|") == std::string::npos;
        break;
    case FilterMode::Pcre2: set = RegexLiterals(query.text, caseless, Encoding::Utf8); break;
    }
    if (inUtf8 && query.encoding == Encoding::Cp932)
        set = InCp932(std::move(set));
    if (set.literals.empty())
        return nullptr;
    // A line's text holds no line end: a literal with one is in no match,
    // though the block it is looked for in holds it.
    for (const std::string& literal : set.literals)
        if (literal.find_first_of("\r\n") != std::string::npos)
            set.exact = false;
    return std::make_unique<CPrefilter>(std::move(set), query.encoding, query.mode == FilterMode::Pattern);
}
