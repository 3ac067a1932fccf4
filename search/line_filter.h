// What the match list looks for in a line: plain text, a pattern of the
// system's own language, or a full regular expression (PCRE2, with its JIT),
// with or without case, in the document's encoding. A filter is used by one
// thread only: the listing and the user-interface thread have one each.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "text/charset.h"

class CRegex;
struct re_pattern;

enum class FilterMode { Plain, Pattern, Regex };

struct FilterQuery {
    FilterMode mode = FilterMode::Plain;
    std::string text;  // in the document's encoding
    bool matchCase = true;
    Encoding encoding = Encoding::Cp932;
};

// Columns [first, second) of one occurrence.
using Occurrence = std::pair<int, int>;

class CLineFilter {
public:
    explicit CLineFilter(FilterQuery query);
    ~CLineFilter();
    CLineFilter(const CLineFilter&) = delete;
    CLineFilter& operator=(const CLineFilter&) = delete;

    // false with the engine's message in error (an empty text is refused too).
    bool Compile(std::string* error);
    const FilterQuery& Query() const { return m_query; }

    // Whether the line (text[len] is its zero) holds a match.
    bool Matches(const char* text, int len);
    // Every occurrence, left to right, none overlapping; empty ones are left out.
    void Occurrences(const char* text, int len, std::vector<Occurrence>* out);
    // The first offset at or after pos of the block (whole lines with their
    // line ends) where a matching line may begin its match, or -1 when no
    // later line of the block can match. pos itself when the filter cannot
    // tell: every line is then tested. lfLines: lines end at LF.
    int NextCandidate(const char* block, int n, int pos, bool lfLines);
    // The last match gave up at the engine's limit (a pathological pattern).
    bool HitLimit() const { return m_bHitLimit; }

private:
    // The first match in text from col on that begins a character: its columns.
    bool FindFrom(const char* text, int len, int col, Occurrence* at);
    bool FindRegex(const char* text, int len, int col, Occurrence* at);
    bool FindPattern(const char* text, int len, int col, Occurrence* at);
    bool StartsCharacter(const char* text, int p) const;

    FilterQuery m_query;
    std::string m_strLiteral;  // a text every match holds, searched for in whole blocks
    bool m_bHitLimit = false;
    struct Pcre;
    std::unique_ptr<Pcre> m_pcre;
    std::unique_ptr<CRegex> m_re;
    re_pattern* m_pLine = nullptr;   // the pattern anywhere in the line
    re_pattern* m_pAtCol = nullptr;  // the pattern at the start of the text given
    bool m_bAnchored = false;        // the pattern holds only at column 0
    std::string m_strFolded;         // the line with its letters folded, without case
};
