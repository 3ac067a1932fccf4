// The selection's highlight: painted straight onto the window one run of one
// line at a time, and after a caret move with extend only where it changed.
#include <algorithm>
#include <utility>

#include "document/doc.h"
#include "view/vu.h"

void CVu::PaintRun(int line, int first, int last, int on)
{
    // A line off the page would land outside the client area: nothing to read.
    if (line < m_nTopLine || line > m_nTopLine + m_nPageLines)
        return;
    char text[kLineBuffer];
    const int len = ReadLineText(line, text);
    const int end = last == -1 || last > len ? len : last;
    first = std::max(first, 0);
    if (first >= end)
        return;

    CDC* dc = GetDC();
    CFont* old = dc->SelectObject(&m_font);
    dc->SetEncoding(TextEncoding());
    dc->SetViewportOrg(m_nHOffset, 0);
    // The text starts after the gutter cell, as the row paint puts it.
    const int g = m_bLineNumber ? m_nGutterWidth : 0;
    const int x1 = dc->GetTextExtent(text, first);
    const int x2 = dc->GetTextExtent(text, end);
    const int top = (line - m_nTopLine) * m_nLineHeight;
    const CRect rc{g + x1, top, g + x2, top + m_nLineHeight};
    HideCaret();
    if (on) {
        dc->SetBkColor(GetSysColor(COLOR_HIGHLIGHT));
        dc->SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
        dc->SetTabOrigin(g);
        dc->ExtTextOut(rc.left, rc.top, ETO_OPAQUE, &rc, text + first, end - first);
    } else {
        DrawPlainRun(dc, g, rc, text, len, first, end, line);
    }
    DrawBookmarkBand(dc, top, line);
    ShowCaret();
    dc->SelectObject(old);
    ReleaseDC(dc);
}

namespace {

// Whether position 1 lies before position 2 in the document.
bool Before(int l1, int c1, int l2, int c2) { return l1 < l2 || (l1 == l2 && c1 < c2); }

}  // namespace

void CVu::HighlightSelection(int on)
{
    HighlightRows(m_nTopLine, m_nTopLine + m_nPageLines, on);
}

void CVu::HighlightRows(int first, int last, int on)
{
    if (!CanCopy())
        return;
    int fromLine = m_nAnchorLine, fromCol = m_nAnchorCol, toLine = m_nCaretLine, toCol = m_nCaretCol;
    if (Before(toLine, toCol, fromLine, fromCol)) {
        std::swap(fromLine, toLine);
        std::swap(fromCol, toCol);
    }
    if (fromLine > last || toLine < first)
        return;
    if (fromLine < first) {
        fromLine = first;
        fromCol = 0;
    }
    if (toLine > last) {
        toLine = last;
        toCol = -1;
    }
    PaintSpan(fromLine, fromCol, toLine, toCol, on);
}

void CVu::PaintSpan(int fromLine, int fromCol, int toLine, int toCol, int on)
{
    if (fromLine == toLine) {
        PaintRun(fromLine, fromCol, toCol, on);
        return;
    }
    // The runs and lines off the page are skipped where they are painted.
    PaintRun(fromLine, fromCol, -1, on);
    PaintLines(fromLine + 1, toLine - 1, on);
    PaintRun(toLine, 0, toCol, on);
}

void CVu::PaintLines(int from, int to, int on)
{
    // Only the lines on the page can show; the others are skipped unread.
    const int last = std::min(to, m_nTopLine + m_nPageLines);
    for (int l = std::max(from, m_nTopLine); l <= last; ++l)
        PaintRun(l, 0, -1, on);
}

// The old caret P is still in the caret members; the new caret is N = (nL, nC).
// What changed lies between P and N: painted on when N moved away from the
// anchor A, off when it moved back, and split at A when N crossed it.
void CVu::RepaintExtend(int nL, int nC)
{
    const int aL = m_nAnchorLine, aC = m_nAnchorCol;
    const int pL = m_nCaretLine, pC = m_nCaretCol;
    const bool pBefore = Before(pL, pC, aL, aC), pAfter = Before(aL, aC, pL, pC);
    const bool nBefore = Before(nL, nC, aL, aC), nAfter = Before(aL, aC, nL, nC);
    if (pBefore && nAfter) {
        PaintSpan(pL, pC, aL, aC, 0);
        PaintSpan(aL, aC, nL, nC, 1);
    } else if (pAfter && nBefore) {
        PaintSpan(aL, aC, pL, pC, 0);
        PaintSpan(nL, nC, aL, aC, 1);
    } else {
        // Both on one side of A (or one on it): before A, away is up; after A, down.
        const bool nFirst = Before(nL, nC, pL, pC);
        const bool away = pBefore || nBefore ? nFirst : !nFirst;
        if (nFirst)
            PaintSpan(nL, nC, pL, pC, away);
        else
            PaintSpan(pL, pC, nL, nC, away);
    }
}
