#include "view/match_list_view.h"

#include <QKeyEvent>
#include <QPainter>

#include <cstdio>
#include <vector>

#include "document/doc.h"
#include "document/line_number.h"
#include "search/line_filter.h"
#include "view/match_model.h"
#include "view/overview_strip.h"
#include "view/vu.h"

namespace {

bool IsCopyKey(const QKeyEvent* k)
{
    return k->matches(QKeySequence::Copy) || (k->key() == Qt::Key_Insert && k->modifiers() == Qt::ControlModifier);
}

bool IsOwnKey(const QKeyEvent* k)
{
    return IsCopyKey(k) || k->matches(QKeySequence::SelectAll) || k->key() == Qt::Key_Return
           || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Escape;
}

}  // namespace

CMatchRowDelegate::CMatchRowDelegate(CVu* view, CMatchModel* model, QObject* parent)
    : QStyledItemDelegate(parent), m_pView(view), m_pModel(model)
{
}

QSize CMatchRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    (void)option;
    (void)index;
    return QSize(kRowWidth, m_pView->m_nLineHeight);
}

void CMatchRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const Row row = m_pModel->RowOf(index.row());
    const QByteArray text = m_pModel->RowBytes(row);
    const bool selected = option.state & QStyle::State_Selected;
    const QRect& r = option.rect;
    char number[16];
    const CDoc* doc = m_pView->GetDocument();
    const int n = std::snprintf(number, sizeof number, "%d: ", doc ? ShownLineOfRow(*doc, row) : row.Get());

    CDC dc(painter);
    dc.SetEncoding(m_pView->TextEncoding());
    CFont* old = dc.SelectObject(&m_pView->m_font);
    const int height = m_pView->m_nLineHeight;
    // A selected row is drawn as the view draws its selection; its matches keep a colour of their own.
    const QColor back = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
    const QColor fore = GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    // A bookmarked line's number stands on the bookmark colour, as in the view's gutter.
    const bool marked = !selected && m_pView->RowIsBookmarked(row.Get());
    dc.SetBkColor(marked ? OverviewBookmarkColor() : back);
    dc.SetTextColor(selected || marked ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_HIGHLIGHT));
    const int numberWidth = dc.GetTextExtent(number, n);
    CRect rc{r.left(), r.top(), r.left() + numberWidth, r.top() + height};
    dc.ExtTextOut(r.left(), r.top(), ETO_OPAQUE, &rc, number, n);

    dc.SetBkColor(back);
    const int x = r.left() + numberWidth;
    const int len = static_cast<int>(text.size());
    rc = {x, r.top(), std::max(r.right() + 1, x), r.top() + height};
    if (selected) {
        dc.SetTextColor(fore);
        dc.SetTabOrigin(x);
        dc.ExtTextOut(x, r.top(), ETO_OPAQUE, &rc, text.constData(), len);
    } else {
        // Outside the selection a row shows the colours the rules give its line.
        m_pView->TextColours(text.constData(), len, &m_colours);
        m_pView->DrawColoured(&dc, x, rc, text.constData(), 0, len, m_colours);
    }
    if (!m_pFilter)
        return void(dc.SelectObject(old));
    std::vector<Occurrence> found;
    m_pFilter->Occurrences(text.constData(), len, &found);
    dc.SetBkColor(selected ? MarkColor() : GetSysColor(COLOR_HIGHLIGHT));
    dc.SetTextColor(selected ? GetSysColor(COLOR_WINDOWTEXT) : GetSysColor(COLOR_HIGHLIGHTTEXT));
    for (const auto& [start, end] : found) {
        const int x1 = x + dc.GetTextExtent(text.constData(), start);
        const int x2 = x + dc.GetTextExtent(text.constData(), end);
        const CRect mark{x1, r.top(), x2, r.top() + height};
        dc.ExtTextOut(x1, r.top(), ETO_OPAQUE, &mark, text.constData() + start, end - start);
    }
    dc.SelectObject(old);
}

CMatchListView::CMatchListView(QWidget* parent) : QListView(parent)
{
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTextElideMode(Qt::ElideNone);
}

bool CMatchListView::event(QEvent* e)
{
    // Claimed before the window's accelerators see them.
    if (e->type() == QEvent::ShortcutOverride && IsOwnKey(static_cast<QKeyEvent*>(e))) {
        e->accept();
        return true;
    }
    return QListView::event(e);
}

void CMatchListView::keyPressEvent(QKeyEvent* e)
{
    if (IsCopyKey(e))
        emit CopyRequested();
    else if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (currentIndex().isValid())
            emit JumpRequested(currentIndex().row());
    } else if (e->key() == Qt::Key_Escape)
        emit EscapePressed();
    else
        QListView::keyPressEvent(e);
}
