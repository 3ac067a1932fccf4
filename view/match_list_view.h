// The list of matching lines: one row of the view's font a line, "number: text"
// in the colours the rules give its line, with the matches in the highlight
// colour over them, and the pane's own keys, which go before the window's
// accelerators (Ctrl+C copies rows, not the selection).
#pragma once

#include <QAbstractItemView>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include "view/rule_set.h"

class CLineFilter;
class CMatchModel;
class CVu;

class CMatchRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    CMatchRowDelegate(CVu* view, CMatchModel* model, QObject* parent);
    // The filter whose matches are drawn; none: no matches drawn.
    void SetFilter(CLineFilter* filter) { m_pFilter = filter; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    CVu* m_pView;
    CMatchModel* m_pModel;
    CLineFilter* m_pFilter = nullptr;
    mutable RuleColours m_colours;  // of the row being painted, kept for its room
};

// Rows of one height, one a line found: the view asks the model only for the
// rows it shows, and rows that arrive cost nothing but the scroll bar's
// range (a row's place is its number times the height). Scrolled a row at a
// time, so that any count of rows fits the scroll bar.
class CMatchListView : public QAbstractItemView {
    Q_OBJECT
public:
    explicit CMatchListView(QWidget* parent);

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

signals:
    void JumpRequested(int row);
    void CopyRequested();
    void EscapePressed();

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    void rowsInserted(const QModelIndex& parent, int first, int last) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int first, int last) override;

    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;

private:
    int Rows() const;
    int RowHeight() const;
    int RowWidth() const;
    int TopRow() const { return verticalScrollBar()->value(); }
    // Rows that fit whole in the viewport, one at least.
    int PageRows() const;
    // The row at y in the viewport, past the last for below it.
    int RowAtY(int y) const;
};
