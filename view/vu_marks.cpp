// The marks of a match list on the page: every occurrence on a painted row
// gets a background of its own, drawn in the row's paint, under the selection.
#include <algorithm>
#include <cstring>
#include <vector>

#include "document/doc.h"
#include "search/line_filter.h"
#include "view/vu.h"

QColor MarkColor() { return QColor(255, 226, 122); }

void CVu::SetMarks(CLineFilter* filter)
{
    if (filter == m_pMarks)
        return;
    m_pMarks = filter;
    RepaintAll(false);
}

void CVu::DrawMarks(CDC* pDC, int x, int y, const char* text, int from, int to)
{
    if (!m_pMarks || from >= to)
        return;
    std::vector<Occurrence> found;
    const int len = static_cast<int>(strnlen(text, kLineBuffer - 1));
    m_pMarks->Occurrences(text, len, &found);
    if (found.empty())
        return;
    pDC->SetBkColor(MarkColor());
    pDC->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    pDC->SetTabOrigin(x);
    for (auto [start, end] : found) {
        start = std::max(start, from);
        end = std::min(end, to);
        if (start >= end)
            continue;
        const int x1 = x + pDC->GetTextExtent(text, start);
        const int x2 = x + pDC->GetTextExtent(text, end);
        const CRect rc{x1, y, x2, y + m_nLineHeight};
        pDC->ExtTextOut(x1, y, ETO_OPAQUE, &rc, text + start, end - start);
    }
}
