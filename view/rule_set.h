// The colour rules compiled for the text of one encoding: one line filter a
// rule, made when the rules or the encoding change and never while painting.
// Finding a line's colours then costs one test of each whole-line rule up to
// the first that matches, and one test of each match-only rule (the
// occurrences are looked for only in a line that matches). A rule of whole
// records is tested once for a record, on its first line. For one thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "view/colour_rule.h"

// Columns [start, end) painted in a match-only rule's colours.
struct RuleMatch {
    int start = 0;
    int end = 0;
    const ColourRule* rule = nullptr;
};

// What the rules paint on a text: the whole-line rule's colours (none: the
// window's) and the occurrences of the match-only rules, the first rule's first.
struct RuleColours {
    const ColourRule* line = nullptr;
    std::vector<RuleMatch> matches;
};

// Columns [start, end) in one rule's colours; none: in the line's.
struct RuleStretch {
    int start = 0;
    int end = 0;
    const ColourRule* rule = nullptr;
};

// Columns [from, to) cut where their colours change, left to right: each
// column in the colours of the first rule whose occurrence holds it, so
// that each character is drawn once.
void RuleStretches(const RuleColours& colours, int from, int to, std::vector<RuleStretch>* out);

class CRuleSet {
public:
    // Rules that do not compile for this encoding are left out: the dialog
    // refuses them, but a pattern may read otherwise in the other encoding.
    void Compile(const ColourRules& rules, Encoding encoding);
    bool Empty() const { return m_line.empty() && m_match.empty(); }
    bool HasRecordRules() const { return m_bRecords; }
    Encoding GetEncoding() const { return m_encoding; }

    // The first rule of whole records that matches a record's first line
    // (len bytes, text[len] its zero); none: nullptr.
    const ColourRule* RecordRule(const char* text, int len);
    // The colours of a text of len bytes (text[len] is its zero), a line of
    // the record that record (RecordRule of its first line) colours.
    void Colour(const char* text, int len, RuleColours* out, const ColourRule* record = nullptr);

    // Whether the rule compiles for text in encoding; the filter's message
    // in error when it does not.
    static bool Check(const ColourRule& rule, Encoding encoding, std::string* error);

private:
    struct Compiled {
        ColourRule rule;
        std::unique_ptr<CLineFilter> filter;
    };
    std::vector<Compiled> m_line, m_match;  // each in the rules' order; m_line with the records' rules
    bool m_bRecords = false;
    Encoding m_encoding = Encoding::Cp932;
    std::vector<Occurrence> m_found;
};
