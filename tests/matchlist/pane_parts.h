// The match pane's parts, found as its widgets, the way a user finds them on
// the screen: the text field of its drop-down of texts, the choice of the
// kind of search, and its boxes by their labels.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "view/history_box.h"
#include "view/match_pane.h"

inline QLineEdit* TextField(const CMatchPane* pane) { return pane->HistoryBox()->lineEdit(); }

inline QComboBox* ModeBox(const CMatchPane* pane)
{
    for (QComboBox* box : pane->findChildren<QComboBox*>())
        if (box != pane->HistoryBox())
            return box;
    return nullptr;
}

inline QCheckBox* CheckBox(const CMatchPane* pane, const char* label)
{
    for (QCheckBox* box : pane->findChildren<QCheckBox*>())
        if (box->text() == QString::fromUtf8(label))
            return box;
    return nullptr;
}
inline QCheckBox* CaseBox(const CMatchPane* pane) { return CheckBox(pane, "大文字と小文字を区別"); }
inline QCheckBox* BookmarksBox(const CMatchPane* pane) { return CheckBox(pane, "しおりも表示"); }
inline QCheckBox* RecordsBox(const CMatchPane* pane) { return CheckBox(pane, "ﾚｺｰﾄﾞ単位"); }
