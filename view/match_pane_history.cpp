// The match pane's history of texts: recalled into the bar with Up and Down
// or from the drop-down, with the kind of search and the case they were
// listed with.
#include <QCheckBox>
#include <QLineEdit>
#include <QSignalBlocker>

#include "platform/messages.h"
#include "platform/profile.h"
#include "view/history_box.h"
#include "view/match_pane.h"

void CMatchPane::ShowHistoryEntry(const ListedText& entry)
{
    const QSignalBlocker mode(m_pMode), cases(m_pCase), records(m_pRecords);
    m_pMode->setCurrentIndex(static_cast<int>(entry.mode));
    m_pCase->setChecked(entry.matchCase);
    m_pRecords->setChecked(entry.records);
    WriteProfileInt(Settings::MatchListRecords, entry.records);
    m_pEdit->setText(entry.text);
    m_typingOrigin = Origin::Chosen;
    m_typing.start();
}

void CMatchPane::StepHistory(bool older)
{
    const ListedText shown{m_pEdit->text(), static_cast<FilterMode>(m_pMode->currentIndex()), m_pCase->isChecked(),
                           m_pRecords->isChecked()};
    const auto entry = older ? m_history.Older(shown) : m_history.Newer();
    if (entry)
        ShowHistoryEntry(*entry);
    else
        BeepIfEnabled();
}

void CMatchPane::FillHistoryBox()
{
    QStringList modes;
    for (int i = 0; i < m_pMode->count(); ++i)
        modes << m_pMode->itemText(i);
    m_pHistory->SetTexts(CMatchHistory::Load(), modes);
}
