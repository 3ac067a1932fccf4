// The live display of appended lines: the new rows are drawn where they fall
// on the page and, with auto-scroll, the view follows the end row by row.
#include <algorithm>

#include "document/doc.h"
#include "res/resource.h"
#include "view/vu.h"

long CVu::OnAppended(long wParam, long lParam)
{
    m_nAppended = static_cast<int>(wParam);
    const int n = LineCount();
    const int a = m_nAppended;
    const int oldLast = n - 1 - a;
    const int rows = PageRows();
    // Lines of a followed file do not take the view away from a user who has
    // moved off the end: it follows while the caret is on the last line
    // and that line is on the page.
    const bool followEnd = lParam == kAutoScrollAtEnd;
    if (followEnd)
        lParam = m_nCaretLine >= oldLast && oldLast <= m_nTopLine + rows;

    // Lines that follow the last shown ones within a frame are followed at
    // once and painted when the frame ends; so are lines that come while the
    // paint of the last frame is still due.
    const bool paced = lParam && oldLast != -1
                       && (m_bRepaintWhole || (m_appendShown.isValid() && m_appendShown.elapsed() < kFrameMs));
    if (n - rows + 1 > 0) {
        SetScrollRange(SB_VERT, 0, n - rows + 1);
        if (!paced)
            UpdateWindow();
    }
    if (oldLast == -1) {  // every line is new
        RepaintAll(true);
        SetCaret(0, 0, 0, 0);
        if (followEnd && lParam)
            GotoBottom(0);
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

    if (paced) {
        FollowEndUnpainted(n, a, oldLast);
        return 0;
    }
    m_appendShown.start();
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

void CVu::FollowEndUnpainted(int n, int a, int oldLast)
{
    // The moves of the row-by-row follow above, on the numbers alone.
    const int rows = PageRows();
    int top = m_nTopLine;
    if (oldLast >= top + rows - 1)
        top = std::max(0, n - rows + 1);
    int caret = std::min(top + rows - 1, n - 1);
    const auto lineDown = [&] {
        if (caret + 1 > n)
            return;
        if (caret + 1 >= top + rows)
            ++top;
        ++caret;
    };
    lineDown();
    for (int k = std::min(top + rows - 1 - oldLast, a); k < a; ++k) {
        caret = std::min(top + rows, n);
        lineDown();
    }
    m_nTopLine = top;
    m_nCaretLine = caret;
    m_nCaretCol = 0;
    MoveAnchorToCaret();
    m_nHOffset = 0;  // column 0 always brings the view back to its margin
    // The paint is due first, so that the caret waits for it.
    m_bRepaintWhole = true;
    Invalidate(false);
    PostponeUpdate(std::max(1, kFrameMs - static_cast<int>(m_appendShown.elapsed())));
    SetHBar();
    SetVBar();
    PlaceCaret();
}

void CVu::DrawAppendedRows(CDC* pDC)
{
    const int oldLast = LineCount() - m_nAppended - 1;
    const int count = std::min(m_nTopLine + PageRows() - 1 - oldLast, m_nAppended);
    char text[kLineBuffer];
    for (int i = 0; i < count; ++i) {
        const int line = oldLast + 1 + i;
        ReadViewLine(line, text);
        DrawRow(pDC, 0, (line - m_nTopLine) * m_nLineHeight, text, line);
    }
}
