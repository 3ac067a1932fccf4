// The live display of appended lines: the new rows are drawn where they fall
// on the page and, with auto-scroll, the view follows the end row by row.
#include <algorithm>

#include "document/doc.h"
#include "res/resource.h"
#include "view/vu.h"

namespace {

// How auto-scroll follows an append that leaves n lines, the last line
// before it being oldLast: a jump to the end when that line was on the last
// whole row or below it, the new rows shown, then the caret down to the end
// a line at a time, each line past the last whole row scrolling the view a
// row. Moves makes the moves: on the view, or on the numbers alone.
template <typename Moves>
void FollowEnd(Moves& moves, int rows, int n, int oldLast)
{
    const int a = n - 1 - oldLast;
    if (oldLast >= moves.Top() + rows - 1)
        moves.GotoBottom();
    moves.ShowAppended();
    moves.SetCaret(std::min(moves.Top() + rows - 1, n - 1));
    moves.LineDown();
    for (int k = std::min(moves.Top() + rows - 1 - oldLast, a); k < a; ++k) {
        moves.SetCaret(std::min(moves.Top() + rows, n));
        moves.LineDown();
    }
}

// The moves on the view, each painted as it is made.
struct PaintedMoves {
    CVu& vu;
    int Top() const { return vu.m_nTopLine; }
    void GotoBottom() { vu.GotoBottom(0); }
    void ShowAppended()
    {
        vu.HideCaret();
        vu.m_nPaintMode = 3;
        vu.Invalidate(false);
        vu.UpdateWindow();
        // The selection ends here; its highlight must not outlive it on the screen.
        vu.HighlightSelection(0);
        vu.ShowCaret();
    }
    void SetCaret(int line) { vu.SetCaret(0, line, 0, 0); }
    void LineDown() { vu.LineDown(0, 0); }
};

// The same moves on the top line and the caret line alone.
struct CountedMoves {
    int top, caret, lines, rows, endTop;
    int Top() const { return top; }
    void GotoBottom()
    {
        top = endTop;
        caret = lines;
    }
    void ShowAppended() {}
    void SetCaret(int line) { caret = line; }
    // The caret stops at the end; a step past the last whole row scrolls the view a row.
    void LineDown()
    {
        if (caret == lines)
            return;
        if (caret + 1 >= top + rows)
            ++top;
        ++caret;
    }
};

}  // namespace

long CVu::OnAppended(long wParam, long lParam)
{
    m_nAppended = static_cast<int>(wParam);
    // A number with one digit more widens the gutter and moves every row's text.
    if (m_bLineNumber)
        UpdateGutterWidth();
    const int n = LineCount();
    const int oldLast = n - 1 - m_nAppended;
    const int rows = m_nPageLines;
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
    // A followed file may grow by any number of lines at once: more than a
    // page of them is a jump to the end, not a scroll row by row.
    const bool jump = followEnd && lParam && !paced && oldLast != -1 && n - 1 - oldLast > rows;
    if (EndTopLine() > 0 && !jump) {
        SetScrollRange(SB_VERT, 0, EndTopLine());
        SetVBar();  // a top line past the range's old end shows on the bar now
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
        FollowEndUnpainted(oldLast);
        return 0;
    }
    m_appendShown.start();
    if (jump) {
        // The range follows the move, so that the bar never shows the old
        // position in the longer range on its way to the end.
        GotoBottom(0);
        SetScrollRange(SB_VERT, 0, EndTopLine());
        SetVBar();
        return 0;
    }
    PaintedMoves moves{*this};
    FollowEnd(moves, rows, n, oldLast);
    return 0;
}

void CVu::FollowEndUnpainted(int oldLast)
{
    const int n = LineCount();
    CountedMoves moves{m_nTopLine, m_nCaretLine, n, m_nPageLines, std::max(0, EndTopLine())};
    FollowEnd(moves, m_nPageLines, n, oldLast);
    m_nTopLine = moves.top;
    m_nCaretLine = moves.caret;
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
    const int count = std::min(m_nTopLine + m_nPageLines - 1 - oldLast, m_nAppended);
    char text[kLineBuffer];
    for (int i = 0; i < count; ++i) {
        const int line = oldLast + 1 + i;
        ReadViewLine(line, text);
        DrawRow(pDC, 0, (line - m_nTopLine) * m_nLineHeight, text, line);
    }
}
