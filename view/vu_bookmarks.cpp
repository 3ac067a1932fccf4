// Bookmarks in the view: set and cleared on a line, gone to from the caret,
// shown in the gutter (or as a band while the gutter is hidden). The
// document keeps them, as lines; the view works in rows and marks every row
// of a bookmarked line.
#include <QMenu>

#include "document/doc.h"
#include "platform/messages.h"
#include "view/overview_strip.h"
#include "view/vu.h"

namespace {

constexpr int kBandWidth = 3;  // pixels of the band at the left edge

}  // namespace

bool CVu::HasBookmarks() const
{
    const CDoc* doc = GetDocument();
    return doc && !doc->Bookmarks().IsEmpty();
}

bool CVu::RowIsBookmarked(int row) const
{
    const CDoc* doc = GetDocument();
    return doc && row < doc->m_nLines && !doc->Bookmarks().IsEmpty() && doc->Bookmarks().IsSet(doc->LineOfRow(Row(row)).Get());
}

void CVu::ToggleBookmarkOfRow(int row)
{
    CDoc* doc = GetDocument();
    const Line line = doc->LineOfRow(Row(row));
    doc->ToggleBookmark(line);
    // The line's rows on the page show the change: their gutter cells, or the band.
    const int first = std::max(doc->FirstRowOfLine(line).Get(), m_nTopLine);
    const int end = std::min(doc->FirstRowOfLine(line + 1).Get(), m_nTopLine + m_nPageLines + 1);
    if (first < end) {
        const CRect rows{0, (first - m_nTopLine) * m_nLineHeight, m_nClientWidth, (end - m_nTopLine) * m_nLineHeight};
        InvalidateRect(&rows, false);
        UpdateWindow();
    }
    emit BookmarksChanged();
}

void CVu::OnBookmarkToggle()
{
    CDoc* doc = GetDocument();
    // The place after the last line is no line.
    if (!doc || m_nCaretLine >= doc->m_nLines) {
        BeepIfEnabled();
        return;
    }
    ToggleBookmarkOfRow(m_nCaretLine);
}

void CVu::GoToBookmark(bool forward)
{
    CDoc* doc = GetDocument();
    if (!doc) {
        BeepIfEnabled();
        return;
    }
    const int line = doc->LineOfRow(Row(m_nCaretLine)).Get();
    auto found = forward ? doc->Bookmarks().Next(line) : doc->Bookmarks().Previous(line);
    // A bookmark past the rows read so far is reached once the index is whole.
    if (found && *found >= doc->CountLines())
        doc->WaitForIndex();
    if (!found || *found >= doc->CountLines()) {
        BeepIfEnabled();
        return;
    }
    const Row row = doc->FirstRowOfLine(Line(static_cast<int>(*found)));
    ShowMatch({row, 0, 0, row});
}

void CVu::OnContextMenu(CPoint pt)
{
    int col = 0, row = 0;
    const int flags = HitTest(pt.x, pt.y, &col, &row);
    const bool onMarks = ShowsGutter() ? (flags & HIT_GUTTER) != 0 : pt.x < kBandWidth * 2;
    if (!onMarks || (flags & (HIT_OUTSIDE | HIT_ABOVE | HIT_BELOW)) || row >= LineCount())
        return;
    QMenu menu(this);
    QAction* toggle = menu.addAction(RowIsBookmarked(row) ? QStringLiteral("しおりを外す(&B)")
                                                          : QStringLiteral("しおりを付ける(&B)"));
    if (menu.exec(ClientWidget()->mapToGlobal(QPoint(pt.x, pt.y))) == toggle && row < LineCount())
        ToggleBookmarkOfRow(row);
}

void CVu::DrawBookmarkBand(CDC* pDC, int y, int row)
{
    if (m_bLineNumber || !RowIsBookmarked(row))
        return;
    // At the window's left edge, wherever the text is scrolled to.
    const CRect band{-m_nHOffset, y, -m_nHOffset + kBandWidth, y + m_nLineHeight};
    const QColor back = pDC->SetBkColor(OverviewBookmarkColor());
    pDC->ExtTextOut(band.left, y, ETO_OPAQUE, &band, "", 0);
    pDC->SetBkColor(back);
}
