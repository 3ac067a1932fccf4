// What the match list looks for in a line: plain text, a pattern of the
// system's own language, or a PCRE2 expression (with its JIT), with or
// without case, in the document's encoding. Plain text without case and
// PCRE2 expressions read the text as Unicode characters in either encoding:
// CP932 text with a character above ASCII goes to the engine in UTF-8
// (search/utf8_copy.h), so that an expression finds the same lines in a
// Shift_JIS file as in the same text stored as UTF-8. A filter is used by
// one thread only: the listing and the user-interface thread have one each.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "search/filter_query.h"
#include "search/row_text.h"
#include "search/utf8_copy.h"
#include "text/charset.h"

class CPrefilter;
class CRegex;
struct re_pattern;

// Columns [first, second) of one occurrence.
using Occurrence = std::pair<int, int>;

class CLineFilter {
public:
    explicit CLineFilter(FilterQuery query);
    ~CLineFilter();
    CLineFilter(const CLineFilter&) = delete;
    CLineFilter& operator=(const CLineFilter&) = delete;

    // false with the reason in error (an empty text is refused too, with none).
    bool Compile(std::string* error);
    const FilterQuery& Query() const { return m_query; }

    // The first match that begins on the row, in columns of row.text (its
    // end past row.to when it runs on into the next row); at may be null.
    // Plain text and patterns are found as the search finds them: from the
    // row's start, a match that begins on the next row being that row's,
    // while the row alone may still hold one. A PCRE2 expression reads the
    // row within its line: '^' and '$' hold only at the line's ends, and what
    // it looks back at includes the row before.
    bool FindInRow(const RowText& row, Occurrence* at);
    bool Matches(const RowText& row) { return FindInRow(row, nullptr); }
    // Every occurrence in one row's text, left to right, none overlapping;
    // empty ones are left out.
    void Occurrences(const char* text, int len, std::vector<Occurrence>* out);

    // The block that NextCandidate looks in: whole rows with their line ends,
    // which end at LF when lfLines.
    void SetBlock(const char* block, int n, bool lfLines);
    // The first offset at or after pos of the block where a matching line may
    // hold its match (the match or the bytes every match holds), or -1 when no
    // later line of the block can match; pos itself when the filter cannot
    // tell: every row is then tested.
    int NextCandidate(int pos);
    // Whether the candidate at offset at of the block, on the row that
    // begins at rowStart, is a match of its own: the expression is only a
    // choice among the literals looked for, and the candidate begins a
    // character. Its row then needs no test.
    bool CandidateIsMatch(int rowStart, int at) const;
    // The last match gave up at the engine's limit (a pathological expression).
    bool HitLimit() const { return m_bHitLimit; }

private:
    struct Pcre;
    // The first match in text from col on, and from its start: its columns.
    bool FindFrom(const char* text, int len, int col, Occurrence* at);
    bool FindFirst(const char* text, int len, Occurrence* at);
    // text with its letters folded when without case.
    const char* Folded(const char* text, int len);
    bool FindPattern(const char* text, int len, int col, Occurrence* at);
    bool FindPcre(const RowText& row, Occurrence* at);
    // text as the engine reads it: itself, or its copy in UTF-8.
    const CUtf8Copy& Subject(const char* text, int len);

    FilterQuery m_query;
    std::string m_strLiteral;  // plain text compared as it stands
    std::unique_ptr<CPrefilter> m_pPrefilter;  // where in a block a match may be; none: anywhere
    bool m_bHitLimit = false;
    std::unique_ptr<Pcre> m_pcre;
    std::unique_ptr<CRegex> m_re;
    re_pattern* m_pLine = nullptr;   // the pattern anywhere in the line
    re_pattern* m_pAtCol = nullptr;  // the pattern at the start of the text given
    bool m_bAnchored = false;        // the pattern holds only at column 0
    std::string m_strFolded;         // the line with its letters folded, without case
    CUtf8Copy m_line;                // the text the engine reads, of a line and of a block
    CUtf8Copy m_block;
    const char* m_pBlock = nullptr;
    int m_nBlock = 0;
    bool m_bLfLines = true;
    bool m_bBlockHigh = false;    // the block holds a byte above ASCII (CP932)
    bool m_bBlockCopied = false;  // and m_block holds its copy
    int m_nAsciiTo = 0;           // from where the candidates have got to, the block is ASCII up to here
};
