// The live display of appended lines: the new rows are drawn where they fall
// on the page and, with auto-scroll, the view follows the end row by row.
#include <algorithm>

#include "doc/doc.h"
#include "view/vu.h"

long CVu::OnAppended(long wParam, long lParam)
{
    m_nAppended = static_cast<int>(wParam);
    const int n = LineCount();
    const int a = m_nAppended;
    const int oldLast = n - 1 - a;
    const int rows = PageRows();

    if (n - rows + 1 > 0) {
        SetScrollRange(SB_VERT, 0, n - rows + 1);
        UpdateWindow();
    }
    if (oldLast == -1) {  // every line is new
        RepaintAll(true);
        SetCaret(0, 0, 0, 0);
        return 0;
    }

    if (!lParam) {
        if (m_nTopLine + rows <= oldLast)  // the first new line lies below the partial row
            return 0;
        HideCaret();
        if (oldLast == m_nTopLine + rows - 1) {  // it falls on the partial row
            m_nPaintMode = 2;
            InvalidateRect(&m_rcBottomRow, true);
        } else {
            m_nPaintMode = 3;
            Invalidate(false);
        }
        UpdateWindow();
        ShowCaret();
        return 0;
    }

    if (oldLast >= m_nTopLine + rows - 1)
        GotoBottom(0);
    HideCaret();
    m_nPaintMode = 3;
    Invalidate(false);
    UpdateWindow();
    // The selection ends here; its highlight must not outlive it on the screen.
    if (CanCopy())
        HighlightSelection(0);
    SetCaret(0, std::min(m_nTopLine + rows - 1, n - 1), 0, 0);
    ShowCaret();
    LineDown(0, 0);
    for (int k = std::min(m_nTopLine + rows - 1 - oldLast, a); k < a; ++k) {
        SetCaret(0, std::min(m_nTopLine + rows, n), 0, 0);
        LineDown(0, 0);
    }
    return 0;
}

void CVu::DrawAppendedRows(CDC* pDC)
{
    const int oldLast = LineCount() - m_nAppended - 1;
    const int count = std::min(m_nTopLine + PageRows() - 1 - oldLast, m_nAppended);
    pDC->SetBkColor(GetSysColor(COLOR_WINDOW));
    pDC->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    char text[kLineBuffer];
    for (int i = 0; i < count; ++i) {
        const int line = oldLast + 1 + i;
        if (!ReadViewLine(line, text))
            text[0] = 0;
        DrawRow(pDC, 0, (line - m_nTopLine) * m_nLineHeight, text, line);
    }
}
