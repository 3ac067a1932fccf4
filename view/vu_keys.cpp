// Keyboard, scroll bars and the wheel: each binds to the moves of the viewport.
#include <algorithm>

#include "document/doc.h"
#include "view/vu.h"

namespace {

constexpr int kHScrollStep = 32;    // pixels per horizontal line step
constexpr int kWheelNotch = 120;    // wheel units of one notch
constexpr int kWheelRows = 3;       // rows scrolled per notch

// The offset a step right of offset gives: no further than the bar's limit,
// and where a caret followed past that limit left it, never back left.
int RightOf(int offset, int step, int limit) { return std::min(offset, std::max(offset - step, -limit)); }

}  // namespace

void CVu::CollapseSelection()
{
    HighlightSelection(0);
    MoveAnchorToCaret();
}

void CVu::OnKeyDown(unsigned nChar, unsigned nRepCnt, unsigned nFlags)
{
    (void)nRepCnt;
    (void)nFlags;
    // The Shift key's own press counts as Shift held, so it never collapses.
    const int extend = nChar == VK_SHIFT || IsKeyDown(VK_SHIFT) ? 1 : 0;
    if (!extend && nChar != VK_CONTROL && nChar != VK_MENU)
        CollapseSelection();
    const bool ctrl = IsKeyDown(VK_CONTROL);
    switch (nChar) {
    case VK_PRIOR:
        PageUp(extend);
        break;
    case VK_NEXT:
        PageDown(extend);
        break;
    case VK_END:
        if (ctrl) {
            // The end is the whole file's.
            if (CDoc* doc = GetDocument())
                doc->WaitForIndex();
            GotoBottom(extend);
        } else {
            char buf[kLineBuffer];
            SetCaret(ReadLineText(m_nCaretLine, buf), m_nCaretLine, extend, 0);
        }
        break;
    case VK_HOME:
        if (ctrl)
            GotoTop(extend);
        else
            SetCaret(0, m_nCaretLine, extend, 0);
        break;
    case VK_LEFT:
        CharLeft(extend);
        break;
    case VK_UP:
        if (ctrl)
            ScrollLineUp(m_nCaretCol, extend);
        else
            LineUp(m_nCaretCol, extend);
        break;
    case VK_RIGHT:
        CharRight(extend);
        break;
    case VK_DOWN:
        if (ctrl)
            ScrollLineDown(m_nCaretCol, extend);
        else
            LineDown(m_nCaretCol, extend);
        break;
    default:
        break;
    }
}

void CVu::OnVScroll(int code, int pos)
{
    switch (code) {
    case SB_LINEUP:
        ScrollLineUp(m_nCaretCol, 0);
        break;
    case SB_LINEDOWN:
        ScrollLineDown(m_nCaretCol, 0);
        break;
    case SB_PAGEUP:
        PageUp(0);
        break;
    case SB_PAGEDOWN:
        PageDown(0);
        break;
    case SB_THUMBTRACK:
        GotoLine(pos);
        break;
    default:
        break;
    }
}

void CVu::OnHScroll(int code, int pos)
{
    int offset;
    switch (code) {
    case SB_LINELEFT:
        if (m_nHOffset == 0)
            return;
        offset = std::min(m_nHOffset + kHScrollStep, 0);
        break;
    case SB_LINERIGHT:
        offset = RightOf(m_nHOffset, kHScrollStep, m_nRowWidth);
        break;
    case SB_PAGELEFT:
        offset = std::min(m_nHOffset + m_nClientWidth, 0);
        break;
    case SB_PAGERIGHT:
        offset = RightOf(m_nHOffset, m_nClientWidth, m_nRowWidth);
        break;
    case SB_THUMBTRACK:
        offset = std::max(-pos, -m_nRowWidth);
        if (offset == m_nHOffset)
            return;
        break;
    default:
        return;
    }
    m_nHOffset = offset;
    SetHBar();
    RepaintAll(false);
    // The screen caret stays on its character rather than on its old pixel.
    PlaceCaret();
}

void CVu::OnMouseWheel(int delta, bool horizontal)
{
    // A turn against the pending one starts afresh; fine wheels add up to rows.
    if ((delta > 0) != (m_nWheelDelta > 0) || horizontal != m_bWheelHorizontal)
        m_nWheelDelta = 0;
    m_bWheelHorizontal = horizontal;
    m_nWheelDelta += delta;
    const int unit = horizontal ? kWheelNotch : kWheelNotch / kWheelRows;
    const int lines = LineCount();
    // Like the bars' arrows, but silent and still at the ends.
    while (m_nWheelDelta >= unit || m_nWheelDelta <= -unit) {
        const bool back = m_nWheelDelta > 0;  // up, or to the left
        m_nWheelDelta += back ? -unit : unit;
        if (horizontal) {
            if (back ? m_nHOffset < 0 : m_nHOffset > -m_nRowWidth)
                OnHScroll(back ? SB_LINELEFT : SB_LINERIGHT, 0);
        } else if (back ? m_nTopLine > 0 : m_nTopLine + m_nPageLines <= lines) {
            OnVScroll(back ? SB_LINEUP : SB_LINEDOWN, 0);
        }
    }
}
