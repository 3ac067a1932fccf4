/*
 * Sorts the rules that compile into whole-line and match-only lists, then answers each colour
 * query by walking those lists in the rules' order, so the earlier rule wins. RecordRule is asked
 * on a record's first line and its answer is handed to Colour for the record's lines. Colour's
 * matches may overlap; RuleStretches flattens them into pieces that do not.
 */
#include "view/rule_set.h"

#include <algorithm>

void CRuleSet::Compile(const ColourRules& rules, Encoding encoding)
{
    m_encoding = encoding;
    m_line.clear();
    m_match.clear();
    m_bRecords = false;
    for (const ColourRule& rule : rules) {
        auto filter = std::make_unique<CLineFilter>(RuleQuery(rule, encoding));
        std::string error;
        if (filter->Compile(&error)) {
            (rule.wholeLine ? m_line : m_match).push_back({rule, std::move(filter)});
            // Set only by a rule that compiled, and only when wholeLine is set too.
            m_bRecords = m_bRecords || (rule.wholeLine && rule.wholeRecord);
        }
    }
}

const ColourRule* CRuleSet::RecordRule(const char* text, int len)
{
    for (Compiled& c : m_line)
        if (c.rule.wholeRecord && c.filter->Matches(WholeRow(text, len)))
            return &c.rule;
    return nullptr;
}

// The pointers written to out refer to rules held in m_line and m_match, so they are good only
// until the next Compile.
void CRuleSet::Colour(const char* text, int len, RuleColours* out, const ColourRule* record)
{
    out->line = nullptr;
    out->matches.clear();
    // The first whole-line rule that matches the line, or the record's rule
    // if that comes first: no rule of records before it matched the record.
    for (Compiled& c : m_line)
        if (c.rule.wholeRecord ? &c.rule == record : c.filter->Matches(WholeRow(text, len))) {
            out->line = &c.rule;
            break;
        }
    for (Compiled& c : m_match) {
        if (!c.filter->Matches(WholeRow(text, len)))
            continue;
        c.filter->Occurrences(text, len, &m_found);
        for (const auto& [start, end] : m_found)
            out->matches.push_back({start, end, &c.rule});
    }
}

// With matches [2,6) of A and [4,9) of B, columns 0 to 10 are cut at 0, 2, 4, 6, 9, 10; [2,4) and
// [4,6) both find A first and merge, giving none [0,2), A [2,6), B [6,9), none [9,10).
void RuleStretches(const RuleColours& colours, int from, int to, std::vector<RuleStretch>* out)
{
    out->clear();
    std::vector<int> cuts{from, to};
    for (const RuleMatch& m : colours.matches)
        if (m.start < to && m.end > from) {
            cuts.push_back(std::max(m.start, from));
            cuts.push_back(std::min(m.end, to));
        }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        const int start = cuts[i], end = cuts[i + 1];
        // The clipped ends of every overlapping match are cuts, so a match holds a piece wholly or
        // not at all.
        auto holds = [&](const RuleMatch& m) { return m.start <= start && m.end >= end; };
        const auto top = std::find_if(colours.matches.begin(), colours.matches.end(), holds);
        const ColourRule* rule = top == colours.matches.end() ? nullptr : top->rule;
        if (!out->empty() && out->back().rule == rule)
            out->back().end = end;
        else
            out->push_back({start, end, rule});
    }
}

bool CRuleSet::Check(const ColourRule& rule, Encoding encoding, std::string* error)
{
    CLineFilter filter(RuleQuery(rule, encoding));
    return filter.Compile(error);
}
