// The colour rules on the page: a row outside the selection shows its line's
// rule's colours and the occurrences of the match-only rules, compiled from
// the store's rules once they or the text's encoding change; and the
// highlight dialog that edits them.
#include <algorithm>
#include <cstring>

#include "document/doc.h"
#include "timestamp/records.h"
#include "platform/messages.h"
#include "view/rule_store.h"
#include "view/rules_dlg.h"
#include "view/vu.h"

namespace {

// A line cut into rows is coloured by what its first rows hold (64 KiB):
// enough for any log line, and a bounded read for a line of gigabytes.
constexpr int kRuleRows = 8;

}  // namespace

void CVu::FollowColourRules()
{
    CRuleStore& store = CRuleStore::Instance();
    connect(&store, &CRuleStore::Changed, this, [this] {
        m_bRulesStale = true;
        RepaintAll(false);
    });
    store.Load();
}

bool CVu::RulesReady()
{
    if (m_bRulesStale || m_rules.GetEncoding() != TextEncoding()) {
        m_bRulesStale = false;
        m_rules.Compile(CRuleStore::Instance().Rules(), TextEncoding());
        m_cutLine.first = -1;  // its colours point into the rules compiled before
        m_recordColour.row = -1;
    }
    return !m_rules.Empty();
}

void CVu::TextColours(const char* text, int len, RuleColours* out)
{
    out->line = nullptr;
    out->matches.clear();
    if (RulesReady())
        m_rules.Colour(text, len, out, m_rules.HasRecordRules() ? m_rules.RecordRule(text, len) : nullptr);
}

const ColourRule* CVu::RecordRuleOf(int row, const char* text, int len)
{
    if (!m_rules.HasRecordRules())
        return nullptr;
    CDoc* doc = GetDocument();
    if (!doc || !doc->GetStampFormat().IsOn())
        return m_rules.RecordRule(text, len);
    RecordColour& held = m_recordColour;
    // What is held is still the file's: the same rows, read for the same stamps.
    const bool valid = held.row >= 0 && held.stamps == doc->StampGeneration() && held.first < doc->EndRow().Get()
                       && held.from == doc->LineOffset(Row(held.first));
    if (valid && row == held.row)
        return held.rule;
    // A page is painted downwards: a row without a stamp under the row
    // asked for last is of its record.
    const int first = StartsRecord(row, doc->RowStamp(Row(row))) ? row
                      : valid && row == held.row + 1              ? held.first
                                                                  : doc->RecordFirstRow(Row(row)).Get();
    const ColourRule* rule = held.rule;
    if (!valid || first != held.first) {
        if (first == row) {
            rule = m_rules.RecordRule(text, len);
        } else {
            char line[kLineBuffer];
            rule = doc->ReadLine(line, Row(first)) ? m_rules.RecordRule(line, static_cast<int>(std::strlen(line)))
                                                   : nullptr;
        }
    }
    held = {row, first, doc->LineOffset(Row(first)), doc->StampGeneration(), rule};
    return rule;
}

const CVu::CutLine& CVu::CutLineOf(int row)
{
    CDoc* doc = GetDocument();
    const int first = doc->FirstRowOfLine(doc->LineOfRow(Row(row))).Get();
    int end = first + 1;
    while (end < first + kRuleRows && doc->ContinuesLine(Row(end)))
        ++end;
    const int64_t from = doc->LineOffset(Row(first)), to = doc->LineOffset(Row(end));
    if (m_cutLine.first == first && m_cutLine.from == from && m_cutLine.to == to)
        return m_cutLine;
    std::vector<std::string> rows;
    doc->ReadLines(rows, Row(first), end - first);
    std::string text;
    m_cutLine.rowStarts.assign(1, 0);
    for (const std::string& r : rows) {
        text += r;
        m_cutLine.rowStarts.push_back(static_cast<int>(text.size()));
    }
    m_cutLine.first = first;
    m_cutLine.from = from;
    m_cutLine.to = to;
    m_rules.Colour(text.c_str(), static_cast<int>(text.size()), &m_cutLine.colours,
                   RecordRuleOf(first, text.c_str(), static_cast<int>(text.size())));
    return m_cutLine;
}

void CVu::RowColours(int row, const char* text, int len, RuleColours* out)
{
    const CDoc* doc = GetDocument();
    if (!doc || (!doc->ContinuesLine(Row(row)) && !doc->ContinuesLine(Row(row + 1)))) {
        m_rules.Colour(text, len, out, RecordRuleOf(row, text, len));
        return;
    }
    const CutLine& cut = CutLineOf(row);
    out->line = cut.colours.line;
    out->matches.clear();
    const size_t k = static_cast<size_t>(row - cut.first);
    if (k + 1 >= cut.rowStarts.size())
        return;  // past the rows that decide: the line's colour alone
    const int from = cut.rowStarts[k], to = cut.rowStarts[k + 1];
    for (const RuleMatch& m : cut.colours.matches)
        if (m.start < to && m.end > from)
            out->matches.push_back({std::max(m.start, from) - from, std::min(m.end, to) - from, m.rule});
}

void CVu::DrawPlainRun(CDC* pDC, int x, const CRect& rc, const char* text, int len, int from, int to, int row)
{
    m_runColours.line = nullptr;
    m_runColours.matches.clear();
    if (RulesReady())
        RowColours(row, text, len, &m_runColours);
    DrawColoured(pDC, x, rc, text, from, to, m_runColours);
    DrawMarks(pDC, x, rc.top, text, from, to);
}

void CVu::DrawColoured(CDC* pDC, int x, const CRect& rc, const char* text, int from, int to, const RuleColours& colours)
{
    const ColourRule* line = colours.line;
    auto ruleOf = [line](const RuleStretch& s) { return s.rule ? s.rule : line; };
    auto fore = [&](const RuleStretch& s) { return ruleOf(s) ? ruleOf(s)->fore : GetSysColor(COLOR_WINDOWTEXT); };
    auto back = [&](const ColourRule* rule) { return rule ? rule->back : GetSysColor(COLOR_WINDOW); };
    pDC->SetTabOrigin(x);
    m_runStretches.clear();
    if (!colours.matches.empty())
        RuleStretches(colours, from, to, &m_runStretches);
    if (m_runStretches.size() <= 1 && (m_runStretches.empty() || !m_runStretches[0].rule)) {
        // One colour: the output a row without rules has.
        pDC->SetBkColor(back(line));
        pDC->SetTextColor(line ? line->fore : GetSysColor(COLOR_WINDOWTEXT));
        RowTextOut(pDC, rc.left, rc.top, rc, text + from, to - from);
    } else {
        // The stretches' backgrounds, the line's to the run's end, then
        // their characters, a run of stretches of one text colour in one
        // output: drawing the glyphs is what costs. Widths add up, but a
        // tab's depends on where it stands.
        const size_t count = m_runStretches.size();
        m_runLefts.assign(1, rc.left);
        auto fill = [&](const ColourRule* rule, int left, int right) {
            const CRect rect{left, rc.top, right, rc.bottom};
            pDC->SetBkColor(back(rule));
            pDC->ExtTextOut(left, rc.top, ETO_OPAQUE, &rect, "", 0);
        };
        for (size_t i = 0; i < count; ++i) {
            const RuleStretch& s = m_runStretches[i];
            const int n = s.end - s.start;
            const int right = i + 1 == count && !s.rule               ? rc.right
                              : std::memchr(text + s.start, '\t', n) ? x + pDC->GetTextExtent(text, s.end)
                                                                    : m_runLefts[i] + pDC->GetTextExtent(text + s.start, n);
            fill(ruleOf(s), m_runLefts[i], right);
            m_runLefts.push_back(right);
        }
        if (m_runLefts.back() < rc.right)
            fill(line, m_runLefts.back(), rc.right);
        for (size_t i = 0, j; i < count; i = j) {
            const QColor colour = fore(m_runStretches[i]);
            for (j = i + 1; j < count && fore(m_runStretches[j]) == colour;)
                ++j;
            pDC->SetTextColor(colour);
            const int start = m_runStretches[i].start;
            pDC->ExtTextOut(m_runLefts[i], rc.top, 0, nullptr, text + start, m_runStretches[j - 1].end - start);
        }
    }
}

void CVu::OnViewHighlight()
{
    CRulesDlg dlg(CRuleStore::Instance().Rules(), GetDocument(), DialogOwner());
    const int result = dlg.DoModal();
    FocusAfterDialog();
    if (result == IDOK)
        CRuleStore::Instance().Save(dlg.Rules());
}
