// Where the match list's matches are: the occurrence of an entry, the next
// and previous match from the caret (F4, Shift+F4), found by binary search
// in the list's rows and then by reading at most two of them, and the lines
// found handed to the overview strip.
#include <QListView>

#include <algorithm>

#include "document/doc.h"
#include "platform/messages.h"
#include "view/match_list_view.h"
#include "view/match_model.h"
#include "view/match_pane.h"
#include "view/overview_strip.h"
#include "view/vu.h"

namespace {

// Whether position (l1, c1) lies before (l2, c2).
bool Before(int l1, int c1, int l2, int c2) { return l1 < l2 || (l1 == l2 && c1 < c2); }

}  // namespace

SearchHit CMatchPane::MatchOfEntry(int entry)
{
    const Row row = m_pModel->RowOf(entry);
    char buf[3 * kLineBuffer];
    const RowText text = m_pModel->JoinedRow(row, buf);
    Occurrence at{text.from, text.from};  // the file changed since, or a bookmark alone: the row's start
    m_pFilter->FindInRow(text, &at);
    return HitInRows(text, row, at.first, at.second);
}

void CMatchPane::StepToMatch(bool forward)
{
    const int count = m_pModel->rowCount();
    if (!m_pFilter || count == 0) {
        BeepIfEnabled();
        return;
    }
    CVu& vu = *m_pView;
    int startLine = vu.m_nAnchorLine, startCol = vu.m_nAnchorCol;
    if (Before(vu.m_nCaretLine, vu.m_nCaretCol, startLine, startCol)) {
        startLine = vu.m_nCaretLine;
        startCol = vu.m_nCaretCol;
    }
    // Forward: the first match that begins at the caret or after it, but the
    // one selected; backward: the last one that begins before the selection.
    auto wanted = [&](const SearchHit& m) {
        const int row = m.row.Get(), endRow = m.endRow.Get();
        if (!forward)
            return Before(row, m.start, startLine, startCol);
        const bool selected = row == vu.m_nAnchorLine && m.start == vu.m_nAnchorCol && endRow == vu.m_nCaretLine
                              && m.end == vu.m_nCaretCol;
        return !selected && !Before(row, m.start, vu.m_nCaretLine, vu.m_nCaretCol);
    };
    const int step = forward ? 1 : -1;
    // The entries on the row the search starts from are the only ones that
    // may lie on the wrong side of it: any other is read only to select it.
    // Records are stepped by the first line found in each.
    const int steps = m_bRecords ? m_pModel->RecordCount() : count;
    auto firstAt = [&](int row) {
        return m_bRecords ? m_pModel->RecordAtOrAfter(Row(row)) : m_pModel->EntryAtOrAfter(Row(row));
    };
    int at = forward ? firstAt(vu.m_nCaretLine) : firstAt(startLine + 1) - 1;
    for (; at >= 0 && at < steps; at += step) {
        const int entry = m_bRecords ? m_pModel->EntryAtOrAfter(m_pModel->RecordMatch(at)) : at;
        if (!m_pModel->IsMatch(entry))
            continue;  // a line listed for its bookmark alone
        const SearchHit m = MatchOfEntry(entry);
        if (!wanted(m))
            continue;
        vu.ShowMatch(m);
        const QModelIndex index = m_pModel->index(entry);
        m_pList->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        m_pList->scrollTo(index);
        return;
    }
    BeepIfEnabled();
}

void CMatchPane::ShowInOverview(const QVector<uint32_t>& rows)
{
    const CDoc* doc = m_pView->GetDocument();
    if (!doc)
        return;
    std::vector<uint32_t> lines(rows.size());
    std::transform(rows.begin(), rows.end(), lines.begin(),
                   [doc](uint32_t row) { return static_cast<uint32_t>(doc->LineOfRow(Row(static_cast<int>(row))).Get()); });
    m_pView->Overview()->AddListedLines(lines);
}
