// The live display of appended lines: the new rows are drawn where they fall
// on the page and, with auto-scroll, the view follows the end, scrolled by
// the rows the end moved.
#include <algorithm>

#include "document/doc.h"
#include "view/vu.h"

namespace {

// How auto-scroll follows an append that leaves n lines, the last line
// before it being oldLast: a jump to the end when that line was on the last
// whole row or below it, the new rows shown, then the caret down to the end
// a line at a time, each line past the last whole row scrolling the view a
// row. Made on the top line and the caret line alone; the view then shows
// the end state in one scroll.
struct FollowMoves {
    int top, caret, lines, rows, endTop;
    void GotoBottom()
    {
        top = endTop;
        caret = lines;
    }
    // The caret stops at the end; a step past the last whole row scrolls the view a row.
    void LineDown()
    {
        if (caret == lines)
            return;
        if (caret + 1 >= top + rows)
            ++top;
        ++caret;
    }
    void FollowEnd(int oldLast)
    {
        const int a = lines - 1 - oldLast;
        if (oldLast >= top + rows - 1)
            GotoBottom();
        caret = std::min(top + rows - 1, lines - 1);
        LineDown();
        for (int k = std::min(top + rows - 1 - oldLast, a); k < a; ++k) {
            caret = std::min(top + rows, lines);
            LineDown();
        }
    }
};

}  // namespace

void CVu::OnAppended(const AppendedRows& added)
{
    ShowAppended(added);
    ShowCaretPart();  // a rotation names the parts anew
    emit Appended();
}

void CVu::ShowAppended(const AppendedRows& added)
{
    m_nAppended = added.count;
    // A number with one digit more widens the gutter and moves every row's text.
    if (ShowsGutter())
        UpdateGutterWidth();
    const int n = LineCount();
    const int oldLast = n - 1 - m_nAppended;
    const int rows = m_nPageLines;
    // Lines of a followed file do not take the view away from a user who has
    // moved off the end: it follows while the caret is on the last line
    // and that line is on the page.
    const bool followEnd = added.autoScroll == AutoScroll::WhileAtEnd;
    bool follow = added.autoScroll != AutoScroll::Off;
    if (followEnd)
        follow = m_nCaretLine >= oldLast && oldLast <= m_nTopLine + rows;

    // Lines that follow the last shown ones within a frame are followed at
    // once and painted when the frame ends; so are lines that come while the
    // paint of the last frame is still due.
    const bool paced = follow && oldLast != -1
                       && (m_bRepaintWhole || (m_appendShown.isValid() && m_appendShown.elapsed() < kFrameMs));
    // A followed file may grow by any number of lines at once: more than a
    // page of them is a jump to the end, the page drawn anew.
    const bool jump = followEnd && follow && !paced && oldLast != -1 && n - 1 - oldLast > rows;
    if (EndTopLine() > 0 && !jump) {
        SetScrollRange(SB_VERT, 0, EndTopLine());
        SetVBar();  // a top line past the range's old end shows on the bar now
        if (!paced)
            UpdateWindow();
    }
    if (oldLast == -1) {  // every line is new
        RepaintAll(true);
        SetCaret(0, 0, 0, 0);
        if (followEnd && follow)
            GotoBottom(0);
        return;
    }

    if (!follow) {
        if (m_nTopLine + rows <= oldLast)  // the first new line lies below the partial row
            return;
        HideCaret();
        if (oldLast == m_nTopLine + rows - 1) {  // it falls on the partial row
            m_nPaintMode = PaintMode::BottomRows;
            InvalidateRect(&m_rcBottomRow, true);
        } else {
            m_nPaintMode = PaintMode::AppendedRows;
            Invalidate(false);
        }
        UpdateWindow();
        ShowCaret();
        return;
    }

    if (paced) {
        FollowEndUnpainted(oldLast);
        return;
    }
    m_appendShown.start();
    if (jump) {
        // The range follows the move, so that the bar never shows the old
        // position in the longer range on its way to the end.
        GotoBottom(0);
        SetScrollRange(SB_VERT, 0, EndTopLine());
        SetVBar();
        return;
    }
    FollowEndPainted(oldLast);
}

void CVu::FollowEndPainted(int oldLast)
{
    FollowMoves moves{m_nTopLine, m_nCaretLine, LineCount(), m_nPageLines, std::max(0, EndTopLine())};
    moves.FollowEnd(oldLast);
    const int shift = moves.top - m_nTopLine;
    if (shift < 0 || shift >= m_nPageLines || m_nHOffset != 0) {
        // Far from where the page stands, or scrolled right: the page anew,
        // at column 0, which always brings the view back to its margin.
        m_nTopLine = moves.top;
        m_nCaretLine = moves.caret;
        m_nCaretCol = 0;
        m_nHOffset = 0;
        SetHBar();
        FinishJump(0, m_nTopLine >= LineCount());  // a page with no line on it is erased
        return;
    }
    // The new rows where they fall on the page as it stands; the selection
    // ends here, and its highlight must not outlive it on the screen.
    HideCaret();
    if (oldLast < m_nTopLine + m_nPageLines - 1) {
        m_nPaintMode = PaintMode::AppendedRows;
        Invalidate(false);
        UpdateWindow();
    }
    HighlightSelection(0);
    // Then the page up by the rows the end moved, the rows that came into
    // view drawn, from the partial row's, which held no new line yet, down.
    if (shift > 0) {
        CRect fresh = m_rcBottomRow;
        fresh.top -= (shift - 1) * m_nLineHeight;
        ShiftTopLine(shift, &fresh);
    }
    m_nCaretLine = moves.caret;
    m_nCaretCol = 0;
    MoveAnchorToCaret();
    PlaceCaret();
    ShowCaret();
    SetVBar();
}

void CVu::FollowEndUnpainted(int oldLast)
{
    FollowMoves moves{m_nTopLine, m_nCaretLine, LineCount(), m_nPageLines, std::max(0, EndTopLine())};
    moves.FollowEnd(oldLast);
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
