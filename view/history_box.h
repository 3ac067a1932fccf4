// The match list's text field with a drop-down of the texts listed last
// (view/match_history.h), each shown with how it was listed in its tooltip.
// The field stays the user's: choosing an item from the drop-down tells what
// was chosen and leaves the rest to the pane; neither the wheel nor a
// completion changes what is typed, for what is typed is listed. (Enter and
// the arrow keys are the pane's, which watches the field.)
#pragma once

#include <QComboBox>

#include <functional>

#include "view/match_history.h"

class CHistoryBox : public QComboBox {
    Q_OBJECT
public:
    explicit CHistoryBox(QWidget* parent);

    // The texts to offer, newest first; the field's own text stays. modes
    // names the kinds of search in their order.
    void SetTexts(const ListedTexts& texts, const QStringList& modes);
    // Runs before the drop-down opens (to bring the texts up to date).
    void SetBeforePopup(std::function<void()> before) { m_before = std::move(before); }
    void showPopup() override;
    void hidePopup() override;

signals:
    void Chosen(const ListedText& entry);

protected:
    // The wheel scrolls what lies under the field; it does not pick a text.
    void wheelEvent(QWheelEvent* e) override;

private:
    std::function<void()> m_before;
    // The drop-down is open, or was until the choice made in it is told:
    // the box also picks items by itself (when the field loses the focus).
    bool m_bPopup = false;
};
