/*
 * Shows the rows of a CMatchModel and turns clicks, drags and keys into rows, all worked out from
 * one row height and the vertical scroll bar, whose value is the number of the top row. The
 * delegate gives that height and paints a row from bytes the model reads at that moment. RowAtY()
 * takes a y to a row for painting, hit tests and selection. updateGeometries() has to run when the
 * row count or the viewport's size changes, or the scroll bars keep their old ranges. Copy, jump
 * and escape leave as signals for the owner.
 */
#include "view/match_list_view.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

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

// event() claims these keys, so keyPressEvent() has to deal with each, by itself or through the
// base class, which does Select All. Modifiers of Enter and Escape are not looked at: Shift+Enter
// counts too.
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

// RowHeight() and RowWidth() pass an invalid index and take the answer for the whole list. A
// height that varied by row would break the arithmetic from y to row.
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
    // An int takes at most 11 characters, so with ": " and the terminator 14 of the 16 are used
    // and nothing is cut off.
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

CMatchListView::CMatchListView(QWidget* parent) : QAbstractItemView(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTextElideMode(Qt::ElideNone);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAutoScroll(true);
}

int CMatchListView::Rows() const { return model() ? model()->rowCount(rootIndex()) : 0; }

// Never less than 1, since PageRows() and RowAtY() divide by it. Without a model or a delegate the
// widget's own font stands in.
int CMatchListView::RowHeight() const
{
    if (!model() || !itemDelegate())
        return std::max(fontMetrics().height(), 1);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    return std::max(itemDelegate()->sizeHint(option, QModelIndex()).height(), 1);
}

int CMatchListView::RowWidth() const
{
    if (!model() || !itemDelegate())
        return viewport()->width();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    return itemDelegate()->sizeHint(option, QModelIndex()).width();
}

int CMatchListView::PageRows() const { return std::max(viewport()->height() / RowHeight(), 1); }

// Division would round a y just above the viewport to the top row, so any negative y gives the row
// before it. With top row 10 and height 20, y 45 gives 12 and y -5 gives 9. Callers have to check
// or clamp the result.
int CMatchListView::RowAtY(int y) const { return TopRow() + (y < 0 ? -1 : y / RowHeight()); }

QRect CMatchListView::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || index.parent() != rootIndex())
        return {};
    const int h = RowHeight();
    // Multiplied in 64 bits: row 200,000,000 at a height of 20 lies at 4,000,000,000, past what an
    // int holds. The test below deals with such rows before y is narrowed.
    const int64_t y = int64_t{index.row() - TopRow()} * h;
    if (y < -h || y > viewport()->height() + h)  // far off: only where it lies matters
        return QRect(-horizontalOffset(), y < 0 ? -2 * h : viewport()->height() + h, RowWidth(), h);
    return QRect(-horizontalOffset(), static_cast<int>(y), std::max(RowWidth(), viewport()->width()), h);
}

void CMatchListView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    // Only the vertical bar moves. EnsureVisible scrolls as little as it can: with top row 10 and
    // a page of 5, row 17 gives 13, so that rows 13 to 17 show.
    const int row = index.row(), top = TopRow(), page = PageRows();
    int to = top;
    switch (hint) {
    case EnsureVisible:
        if (row < top)
            to = row;
        else if (row >= top + page)
            to = row - page + 1;
        break;
    case PositionAtTop: to = row; break;
    case PositionAtBottom: to = row - page + 1; break;
    case PositionAtCenter: to = row - page / 2; break;
    }
    // The scroll bar holds the value within its range: centring row 3 on a page of 10 asks for -2
    // and gets 0.
    verticalScrollBar()->setValue(to);
}

QModelIndex CMatchListView::indexAt(const QPoint& point) const
{
    const int row = RowAtY(point.y());
    if (!model() || point.y() < 0 || row >= Rows() || point.x() + horizontalOffset() >= std::max(RowWidth(), viewport()->width()))
        return {};
    return model()->index(row, 0, rootIndex());
}

QModelIndex CMatchListView::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    const int rows = Rows();
    if (rows == 0)
        return {};
    const QModelIndex current = currentIndex();
    // Without a current row, -1 lets Down go to row 0, while Up and Page Down allow for it
    // themselves. The clamp at the end stops steps past either end.
    const int row = current.isValid() ? current.row() : -1;
    int to = row;
    switch (action) {
    case MoveUp: case MovePrevious: to = row < 0 ? 0 : row - 1; break;
    case MoveDown: case MoveNext: to = row + 1; break;
    case MovePageUp: to = row - PageRows(); break;
    case MovePageDown: to = std::max(row, 0) + PageRows(); break;
    case MoveHome: to = 0; break;
    case MoveEnd: to = rows - 1; break;
    case MoveLeft: case MoveRight:
        horizontalScrollBar()->triggerAction(action == MoveLeft ? QAbstractSlider::SliderSingleStepSub
                                                                 : QAbstractSlider::SliderSingleStepAdd);
        return current;
    }
    return model()->index(std::clamp(to, 0, rows - 1), 0, rootIndex());
}

int CMatchListView::horizontalOffset() const { return horizontalScrollBar()->value(); }

int CMatchListView::verticalOffset() const { return TopRow() * RowHeight(); }

void CMatchListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags)
{
    const int rows = Rows();
    if (!model() || rows == 0)
        return;
    // A drag may come with its corners swapped or reach past the list, which the clamps bring back
    // to the first or last row. Its x plays no part, as rows are selected whole.
    const QRect r = rect.normalized();
    const int first = std::clamp(RowAtY(r.top()), 0, rows - 1);
    const int last = std::clamp(RowAtY(r.bottom()), 0, rows - 1);
    const QItemSelection selection(model()->index(first, 0, rootIndex()), model()->index(last, 0, rootIndex()));
    selectionModel()->select(selection, flags);
}

QRegion CMatchListView::visualRegionForSelection(const QItemSelection& selection) const
{
    // Only what is on the viewport is repainted.
    const int top = TopRow(), bottom = top + PageRows() + 1, h = RowHeight();
    QRegion region;
    for (const QItemSelectionRange& range : selection) {
        if (range.parent() != rootIndex())
            continue;
        // Cut to the page before heights are multiplied, as a selection may run over a great many
        // rows. A viewport of 110 at height 20 has 5 whole rows and part of a sixth, which bottom
        // takes in.
        const int first = std::max(range.top(), top), last = std::min(range.bottom(), bottom);
        if (first <= last)
            region += QRect(0, (first - top) * h, viewport()->width(), (last - first + 1) * h);
    }
    return region;
}

void CMatchListView::paintEvent(QPaintEvent* e)
{
    QPainter painter(viewport());
    const int rows = Rows();
    const int h = RowHeight();
    const QRect area = e->rect();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex current = currentIndex();
    const int first = std::max(RowAtY(area.top()), 0);
    const int last = std::min(RowAtY(area.bottom()), rows - 1);
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        option.rect = QRect(-horizontalOffset(), (row - TopRow()) * h, std::max(RowWidth(), viewport()->width()), h);
        option.state = QStyle::State_Enabled;
        if (selectionModel() && selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (index == current && hasFocus())
            option.state |= QStyle::State_HasFocus;
        itemDelegate()->paint(&painter, option, index);
    }
    // Below the last row: the window's colour.
    const int below = (std::max(last, first - 1) + 1 - TopRow()) * h;
    if (below < viewport()->height())
        painter.fillRect(QRect(0, below, viewport()->width(), viewport()->height() - below),
                         palette().brush(QPalette::Base));
}

void CMatchListView::resizeEvent(QResizeEvent* e)
{
    QAbstractItemView::resizeEvent(e);
    updateGeometries();
}

// The vertical bar counts rows, not pixels, so its change is no distance to shift the picture by;
// the whole viewport is painted again.
void CMatchListView::scrollContentsBy(int, int) { viewport()->update(); }

void CMatchListView::updateGeometries()
{
    const int page = PageRows();
    // The greatest top row leaves the last page full: 100 rows at 30 a page give 70. When all rows
    // fit, the range is 0 to 0 and the list stays put.
    verticalScrollBar()->setRange(0, std::max(Rows() - page, 0));
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setRange(0, std::max(RowWidth() - viewport()->width(), 0));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(std::max(fontMetrics().averageCharWidth(), 1) * 4);
    QAbstractItemView::updateGeometries();
}

void CMatchListView::rowsInserted(const QModelIndex& parent, int first, int last)
{
    QAbstractItemView::rowsInserted(parent, first, last);
    updateGeometries();
    // Rows past the page need no paint.
    if (first <= TopRow() + PageRows())
        viewport()->update();
}

void CMatchListView::rowsAboutToBeRemoved(const QModelIndex& parent, int first, int last)
{
    QAbstractItemView::rowsAboutToBeRemoved(parent, first, last);
    // The rows are still in the model here, but update() only schedules the paint, which comes
    // after they are gone.
    viewport()->update();
}

bool CMatchListView::event(QEvent* e)
{
    // Claimed before the window's accelerators see them.
    if (e->type() == QEvent::ShortcutOverride && IsOwnKey(static_cast<QKeyEvent*>(e))) {
        // An accepted ShortcutOverride makes Qt send the key on as an ordinary key press, which
        // keyPressEvent() then gets, instead of setting off a shortcut.
        e->accept();
        return true;
    }
    return QAbstractItemView::event(e);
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
        QAbstractItemView::keyPressEvent(e);
}
