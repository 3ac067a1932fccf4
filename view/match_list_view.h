// The list of matching lines: one row of the view's font a line, "number: text"
// in the colours the rules give its line, with the matches in the highlight
// colour over them, and the pane's own keys, which go before the window's
// accelerators (Ctrl+C copies rows, not the selection).
#pragma once

#include <QListView>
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

class CMatchListView : public QListView {
    Q_OBJECT
public:
    explicit CMatchListView(QWidget* parent);

signals:
    void JumpRequested(int row);
    void CopyRequested();
    void EscapePressed();

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};
