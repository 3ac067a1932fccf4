// Where in a block of whole lines a line that the match list's filter
// matches may be, found faster than the filter tests lines: the places of
// literals that every match holds. It may name a line that does not match
// (the filter then tests it and drops it), never miss one that does. A
// literal found on the second byte of a Shift_JIS character is such a false
// candidate too, and is named all the same: the filter, which tests the
// whole line, decides.
//
// What the literals are: the text itself in plain mode; in the system's own
// pattern language the longest run of bytes the pattern requires; for a full
// regular expression what required_literals.h reads from it (a choice among
// literals, a required run inside a larger expression). Without case they
// are compared without ASCII case. What the engine reads in UTF-8 (an
// expression, plain text without case) is read so, and for a Shift_JIS file
// its literals are turned into the file's bytes (cut where a character has
// two codes there). Where nothing useful is known (".", "\w+", "a*"),
// Compile gives none and every line is tested.
//
// Compiled once, a prefilter only reads: threads may share one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "search/filter_query.h"
#include "search/literal_finder.h"

class CPrefilter {
public:
    // Null when the query gives no literal: then every line is tested. (A
    // query that the filter refuses is never listed, whatever this gives.)
    static std::unique_ptr<CPrefilter> Compile(const FilterQuery& query);

    // afterAscii: a candidate is a match only after ASCII from the line's
    // start (the pattern language's literals).
    CPrefilter(LiteralSet literals, Encoding encoding, bool afterAscii = false)
        : m_finder(std::move(literals)), m_encoding(encoding), m_bAfterAscii(afterAscii)
    {
    }

    // The offset of the first place at or after pos in block[0, n) where a
    // literal begins (its line may match), or -1 when no line after pos can.
    int64_t NextCandidate(const char* block, size_t n, size_t pos) const
    {
        return m_finder.Find(reinterpret_cast<const unsigned char*>(block), n, pos);
    }

    // Whether a candidate that begins a character (in Shift_JIS: that is no
    // second byte) is a match, so that its line needs no test: the filter's
    // text is a choice among literals and nothing else.
    bool CandidatesMatch() const { return m_finder.Literals().exact; }

    // Whether the candidate at col of a line (len bytes from line) is a
    // match without the filter's test.
    bool MatchesAt(const char* line, size_t len, size_t col) const
    {
        int known = 0;
        if (m_bAfterAscii)
            return CandidatesMatch()
                   && std::all_of(line, line + col, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        return CandidatesMatch()
               && BeginsChar(m_encoding, line, static_cast<int>(len), known, static_cast<int>(col));
    }

    const LiteralSet& Literals() const { return m_finder.Literals(); }

private:
    CLiteralFinder m_finder;
    Encoding m_encoding;
    bool m_bAfterAscii;
};
