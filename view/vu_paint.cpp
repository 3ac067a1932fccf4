// The paint: rows of gutter and text drawn opaque, the full page and the
// partial paints that follow a scroll by rows.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "document/doc.h"
#include "document/line_number.h"
#include "view/overview_strip.h"
#include "view/vu.h"

void CVu::OnDraw(CDC* pDC)
{
    pDC->SetViewportOrg(m_nHOffset, 0);
    PaintMode mode = m_nPaintMode;
    m_nPaintMode = PaintMode::Page;
    if (m_bRepaintWhole) {  // the surface lags behind a followed append: paint it whole
        m_bRepaintWhole = false;
        mode = PaintMode::Page;
        m_appendShown.start();
    }
    switch (mode) {
    case PaintMode::TopRow:
        DrawTopRow(pDC);
        HighlightRows(m_nTopLine, m_nTopLine, 1);
        return;
    case PaintMode::BottomRows:
        DrawBottomRows(pDC);
        HighlightRows(m_nTopLine + m_nPageLines - m_nShiftRows, m_nTopLine + m_nPageLines, 1);
        return;
    case PaintMode::AppendedRows:
        DrawAppendedRows(pDC);
        return;
    case PaintMode::Page:
        break;
    }
    CDoc* doc = GetDocument();
    std::vector<std::string> lines;
    const int got = doc ? doc->ReadLines(lines, Row(m_nTopLine), m_nPageLines + 1) : 0;
    m_cutLine.first = -1;  // the lines may read otherwise than at the last paint
    if (got == 0)
        return;
    for (int i = 0; i < got; ++i)
        DrawRow(pDC, 0, i * m_nLineHeight, lines[i].c_str(), m_nTopLine + i);
    for (int r = got; r <= m_nPageLines; ++r)
        DrawBlankRow(pDC, 0, r * m_nLineHeight);
    HighlightSelection(1);
}

void CVu::DrawTopRow(CDC* pDC)
{
    CDoc* doc = GetDocument();
    std::vector<std::string> lines;
    if (!doc || doc->ReadLines(lines, Row(m_nTopLine), 1) == 0)
        return;
    DrawRow(pDC, 0, 0, lines[0].c_str(), m_nTopLine);
}

void CVu::DrawBottomRows(CDC* pDC)
{
    CDoc* doc = GetDocument();
    std::vector<std::string> lines;
    const int first = m_nTopLine + m_nPageLines - m_nShiftRows;
    const int got = doc ? doc->ReadLines(lines, Row(first), m_nShiftRows + 1) : 0;
    for (int i = 0; i < got; ++i)
        DrawRow(pDC, 0, (m_nPageLines - m_nShiftRows + i) * m_nLineHeight, lines[i].c_str(), first + i);
}

void CVu::RowTextOut(CDC* pDC, int x, int y, const CRect& rc, const char* text, int n)
{
    if (!pDC->ExtTextOut(x, y, ETO_OPAQUE, &rc, text, n))
        pDC->ExtTextOut(x, y, ETO_OPAQUE, &rc, text, n);
}

void CVu::DrawRow(CDC* pDC, int x, int y, const char* text, int line)
{
    ++m_nRowsDrawn;
    CFont* old = pDC->SelectObject(&m_font);
    pDC->SetEncoding(TextEncoding());
    pDC->SetBkColor(GetSysColor(COLOR_WINDOW));
    const int n = static_cast<int>(strnlen(text, kLineBuffer - 1));
    // Measuring walks advances only; the output below lays out just the
    // glyphs that reach the device.
    GrowRowWidth(x + (ShowsGutter() ? m_nGutterWidth : 0) + pDC->GetTextExtent(text, n));
    // The row's background reaches the window's right edge also when the view
    // is scrolled right of the widest row, so no stale pixels stay there.
    const int right = std::max(x + m_nRowWidth, m_nClientWidth - m_nHOffset);
    const int gutterEnd = x + m_nGutterWidth;
    if (ShowsGutter())
        x = DrawFileColumn(pDC, x, y, line);
    if (m_bLineNumber) {
        // A line's first row shows its number, each further row a mark.
        char number[32];
        const CDoc* doc = GetDocument();
        const int digits = GutterDigits();
        const int n = doc && doc->ContinuesLine(Row(line))
                          ? std::snprintf(number, sizeof number, "%*s:", digits, "+")
                          : std::snprintf(number, sizeof number, "%0*d:", digits, doc ? ShownLineOfRow(*doc, Row(line)) : line);
        // A bookmarked line's numbers stand on the bookmark colour.
        const bool marked = RowIsBookmarked(line);
        pDC->SetTextColor(GetSysColor(marked ? COLOR_HIGHLIGHTTEXT : COLOR_HIGHLIGHT));
        if (marked)
            pDC->SetBkColor(OverviewBookmarkColor());
        pDC->SetTabOrigin(x);
        RowTextOut(pDC, x, y, CRect{x, y, gutterEnd, y + m_nLineHeight}, number, n);
        pDC->SetBkColor(GetSysColor(COLOR_WINDOW));
    }
    if (ShowsGutter()) {
        DrawFileBand(pDC, gutterEnd, y, line);
        x = gutterEnd;
    }
    DrawPlainRun(pDC, x, CRect{x, y, right, y + m_nLineHeight}, text, n, 0, n, line);
    DrawBookmarkBand(pDC, y, line);
    pDC->SelectObject(old);
}

void CVu::DrawBlankRow(CDC* pDC, int x, int y)
{
    ++m_nRowsDrawn;
    pDC->SetBkColor(GetSysColor(COLOR_WINDOW));
    const int right = std::max(x + m_nRowWidth, m_nClientWidth - m_nHOffset);
    RowTextOut(pDC, x, y, CRect{x, y, right, y + m_nLineHeight}, "", 0);
}
