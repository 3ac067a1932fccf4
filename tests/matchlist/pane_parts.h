// The match pane's parts, found as its widgets, the way a user finds them on
// the screen: one text field, one choice of the kind of search, the state's
// label and the list.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "view/match_list_view.h"
#include "view/match_model.h"
#include "view/match_pane.h"

inline QLineEdit* TextField(const CMatchPane* pane) { return pane->findChild<QLineEdit*>(); }
inline QComboBox* ModeBox(const CMatchPane* pane) { return pane->findChild<QComboBox*>(); }
inline QLabel* StateLabel(const CMatchPane* pane) { return pane->findChild<QLabel*>(); }
inline CMatchListView* List(const CMatchPane* pane) { return pane->findChild<CMatchListView*>(); }
inline CMatchModel* Model(const CMatchPane* pane) { return qobject_cast<CMatchModel*>(List(pane)->model()); }
