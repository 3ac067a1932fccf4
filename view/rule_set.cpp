#include "view/rule_set.h"

void CRuleSet::Compile(const ColourRules& rules, Encoding encoding)
{
    m_encoding = encoding;
    m_line.clear();
    m_match.clear();
    for (const ColourRule& rule : rules) {
        auto filter = std::make_unique<CLineFilter>(RuleQuery(rule, encoding));
        std::string error;
        if (filter->Compile(&error))
            (rule.wholeLine ? m_line : m_match).push_back({rule, std::move(filter)});
    }
}

void CRuleSet::Colour(const char* text, int len, RuleColours* out)
{
    out->line = nullptr;
    out->matches.clear();
    for (Compiled& c : m_line)
        if (c.filter->Matches(text, len)) {
            out->line = &c.rule;
            break;
        }
    for (auto c = m_match.rbegin(); c != m_match.rend(); ++c) {
        if (!c->filter->Matches(text, len))
            continue;
        c->filter->Occurrences(text, len, &m_found);
        for (const auto& [start, end] : m_found)
            out->matches.push_back({start, end, &c->rule});
    }
}

bool CRuleSet::Check(const ColourRule& rule, Encoding encoding, std::string* error)
{
    CLineFilter filter(RuleQuery(rule, encoding));
    return filter.Compile(error);
}
