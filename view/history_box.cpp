/*
 * An editable combo box that offers earlier texts without changing what the user typed. SetTexts
 * refills the items and keeps each one's mode and case setting in item data, from which the
 * activated handler builds the entry it reports. That handler acts only while m_bPopup is set,
 * which showPopup and hidePopup control.
 */
#include "view/history_box.h"

#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>
#include <QWheelEvent>

namespace {

constexpr int kModeRole = Qt::UserRole;
constexpr int kCaseRole = Qt::UserRole + 1;
constexpr int kTextWidthChars = 16;  // the least the field shows

}  // namespace

CHistoryBox::CHistoryBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // Comes after setEditable, which creates the line edit together with a default completer.
    setCompleter(nullptr);
    setMaxVisibleItems(static_cast<int>(kMatchHistory));
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(kTextWidthChars);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QComboBox::activated, this, [this](int i) {
        const int mode = itemData(i, kModeRole).toInt();
        if (m_bPopup && mode >= 0 && mode <= static_cast<int>(FilterMode::Pcre2))
            emit Chosen({itemText(i), static_cast<FilterMode>(mode), itemData(i, kCaseRole).toBool()});
    });
}

void CHistoryBox::SetTexts(const ListedTexts& texts, const QStringList& modes)
{
    QLineEdit* field = lineEdit();
    const QString own = field->text();
    const int cursor = field->cursorPosition();
    const QSignalBlocker block(this);
    clear();
    for (const ListedText& t : texts) {
        addItem(t.text);
        const int i = count() - 1;
        setItemData(i, static_cast<int>(t.mode), kModeRole);
        setItemData(i, t.matchCase, kCaseRole);
        const QString how = modes.value(static_cast<int>(t.mode)) + QStringLiteral(", ")
                            + (t.matchCase ? QStringLiteral("大文字と小文字を区別") : QStringLiteral("大文字と小文字を区別しない"));
        setItemData(i, how, Qt::ToolTipRole);
    }
    // Refilling the box and clearing its index can both overwrite the field, so the user's text
    // and cursor are put back only after this.
    setCurrentIndex(-1);
    field->setText(own);
    field->setCursorPosition(cursor);
}

void CHistoryBox::showPopup()
{
    if (m_before)
        m_before();
    // Set after m_before, so a refill done there is not taken for a choice.
    m_bPopup = true;
    QComboBox::showPopup();
}

void CHistoryBox::hidePopup()
{
    // Clearing m_bPopup right here would make the activated handler drop a choice told after the
    // close. The zero timer clears it on the next pass of the event loop, and not at all if the
    // box is gone.
    QComboBox::hidePopup();
    // The choice is told right after the drop-down closes.
    QTimer::singleShot(0, this, [this] { m_bPopup = false; });
}

void CHistoryBox::wheelEvent(QWheelEvent* e) { e->ignore(); }
