// The selection's highlight: painted straight onto the window one run of one
// line at a time, and after a caret move with extend only where it changed.
#include <algorithm>
#include <cstring>

#include "doc/doc.h"
#include "view/vu.h"

void CVu::PaintRun(int line, int first, int last, int on)
{
    // A line off the page would land outside the client area: nothing to read.
    if (line < m_nTopLine || line > m_nTopLine + PageRows())
        return;
    char text[kLineBuffer];
    if (!ReadViewLine(line, text))
        return;
    const int len = static_cast<int>(std::strlen(text));
    const int end = last == -1 || last > len ? len : last;
    first = std::max(first, 0);
    if (first >= end)
        return;

    CDC* dc = GetDC();
    CFont* old = dc->SelectObject(&m_font);
    dc->SetViewportOrg(m_nHOffset, 0);
    // The text starts after the gutter cell, as the row paint puts it.
    const int g = m_bLineNumber ? m_nGutterWidth : 0;
    const int x1 = dc->GetTextExtent(text, first);
    const int x2 = dc->GetTextExtent(text, end);
    const int top = (line - m_nTopLine) * m_nLineHeight;
    const CRect rc{g + x1, top, g + x2, top + m_nLineHeight};
    dc->SetBkColor(GetSysColor(on ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    dc->SetTextColor(GetSysColor(on ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    dc->SetTabOrigin(g);
    HideCaret();
    dc->ExtTextOut(rc.left, rc.top, ETO_OPAQUE, &rc, text + first, end - first);
    ShowCaret();
    dc->SelectObject(old);
    ReleaseDC(dc);
}

void CVu::HighlightSelection(int on)
{
    if (m_nAnchorLine == m_nCaretLine)
        PaintRun(m_nCaretLine, std::min(m_nAnchorCol, m_nCaretCol), std::max(m_nAnchorCol, m_nCaretCol), on);
    else
        HighlightLines(on);
}

void CVu::HighlightLines(int on)
{
    const bool anchorFirst = m_nAnchorLine < m_nCaretLine;
    const int sLine = anchorFirst ? m_nAnchorLine : m_nCaretLine;
    const int sCol = anchorFirst ? m_nAnchorCol : m_nCaretCol;
    const int eLine = anchorFirst ? m_nCaretLine : m_nAnchorLine;
    const int eCol = anchorFirst ? m_nCaretCol : m_nAnchorCol;
    // The runs and lines off the page are skipped where they are painted.
    PaintRun(sLine, sCol, -1, on);
    PaintLines(sLine + 1, eLine - 1, 1, on);
    PaintRun(eLine, 0, eCol, on);
}

void CVu::PaintLines(int from, int to, int step, int on)
{
    // Only the lines on the page can show; the others are skipped unread.
    const int lo = m_nTopLine, hi = m_nTopLine + PageRows();
    if (step > 0) {
        for (int l = std::max(from, lo); l <= std::min(to, hi); ++l)
            PaintRun(l, 0, -1, on);
    } else {
        for (int l = std::min(from, hi); l >= std::max(to, lo); --l)
            PaintRun(l, 0, -1, on);
    }
}

// The old caret P is still in the caret members; the new caret is N = (nL, nC).
void CVu::RepaintExtend(int nL, int nC)
{
    const int aL = m_nAnchorLine, aC = m_nAnchorCol;
    const int pL = m_nCaretLine, pC = m_nCaretCol;
    constexpr int kEnd = -1, kOn = 1, kOff = 0;

    if (aL > pL) {  // the selection runs from P down to A
        if (nL < pL) {
            PaintRun(pL, 0, pC, kOn);
            PaintLines(pL - 1, nL + 1, -1, kOn);
            PaintRun(nL, nC, kEnd, kOn);
        } else if (pL < nL && nL < aL) {
            PaintRun(pL, pC, kEnd, kOff);
            PaintLines(pL + 1, nL - 1, 1, kOff);
            PaintRun(nL, 0, nC, kOff);
        } else if (nL == aL) {
            PaintRun(pL, pC, kEnd, kOff);
            PaintLines(pL + 1, aL - 1, 1, kOff);
            PaintRun(aL, 0, std::min(nC, aC), kOff);
            if (nC > aC)
                PaintRun(aL, aC, nC, kOn);
        } else if (nL > aL) {
            PaintRun(pL, pC, kEnd, kOff);
            PaintLines(pL + 1, aL - 1, 1, kOff);
            PaintRun(aL, 0, aC, kOff);
            PaintRun(aL, aC, kEnd, kOn);
            PaintLines(aL + 1, nL - 1, 1, kOn);
            PaintRun(nL, 0, nC, kOn);
        } else if (nC < pC) {  // nL == pL
            PaintRun(pL, nC, pC, kOn);
        } else if (nC > pC) {
            PaintRun(pL, pC, nC, kOff);
        }
    } else if (aL < pL) {  // the selection runs from A down to P
        if (nL > pL) {
            PaintRun(pL, pC, kEnd, kOn);
            PaintLines(pL + 1, nL - 1, 1, kOn);
            PaintRun(nL, 0, nC, kOn);
        } else if (aL < nL && nL < pL) {
            PaintRun(pL, 0, pC, kOff);
            PaintLines(pL - 1, nL + 1, -1, kOff);
            PaintRun(nL, nC, kEnd, kOff);
        } else if (nL == aL) {
            PaintRun(pL, 0, pC, kOff);
            PaintLines(pL - 1, aL + 1, -1, kOff);
            if (nC >= aC) {
                PaintRun(aL, nC, kEnd, kOff);
            } else {
                PaintRun(aL, aC, kEnd, kOff);
                PaintRun(aL, nC, aC, kOn);
            }
        } else if (nL < aL) {
            PaintRun(pL, 0, pC, kOff);
            PaintLines(pL - 1, aL + 1, -1, kOff);
            PaintRun(aL, aC, kEnd, kOff);
            PaintRun(aL, 0, aC, kOn);
            PaintLines(aL - 1, nL + 1, -1, kOn);
            PaintRun(nL, nC, kEnd, kOn);
        } else if (nC < pC) {  // nL == pL
            PaintRun(pL, nC, pC, kOff);
        } else if (nC > pC) {
            PaintRun(pL, pC, nC, kOn);
        }
    } else if (nL < pL) {  // anchor on the old caret's line
        if (pC <= aC) {
            PaintRun(pL, 0, pC, kOn);
        } else {
            PaintRun(pL, aC, pC, kOff);
            PaintRun(pL, 0, aC, kOn);
        }
        PaintLines(pL - 1, nL + 1, -1, kOn);
        PaintRun(nL, nC, kEnd, kOn);
    } else if (nL > pL) {
        if (pC < aC) {
            PaintRun(pL, pC, aC, kOff);
            PaintRun(pL, aC, kEnd, kOn);
        } else {
            PaintRun(pL, pC, kEnd, kOn);
        }
        PaintLines(pL + 1, nL - 1, 1, kOn);
        PaintRun(nL, 0, nC, kOn);
    } else if (pC > aC) {
        if (nC > pC) {
            PaintRun(pL, pC, nC, kOn);
        } else if (nC >= aC) {
            PaintRun(pL, nC, pC, kOff);
        } else {
            PaintRun(pL, aC, pC, kOff);
            PaintRun(pL, nC, aC, kOn);
        }
    } else if (pC < aC) {
        if (nC < pC) {
            PaintRun(pL, nC, pC, kOn);
        } else if (nC <= aC) {
            PaintRun(pL, pC, nC, kOff);
        } else {
            PaintRun(pL, pC, aC, kOff);
            PaintRun(pL, aC, nC, kOn);
        }
    } else if (nC < pC) {
        PaintRun(pL, nC, pC, kOn);
    } else if (nC > pC) {
        PaintRun(pL, pC, nC, kOn);
    }
}
