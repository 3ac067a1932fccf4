#include "util/statusbar.h"

#include <QLabel>

#include "res/resource.h"

CStatusBar::CStatusBar(QWidget* parent) : QStatusBar(parent)
{
    setObjectName(QString::number(AFX_IDW_STATUS_BAR));
    m_pane[0] = new QLabel(this);
    m_pane[1] = new QLabel(this);
    m_pane[1]->setFixedWidth(64);
    m_pane[1]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    addWidget(m_pane[0], 1);
    addPermanentWidget(m_pane[1]);
}

void CStatusBar::SetPaneText(int pane, const QString& text, bool update)
{
    if (pane < 0 || pane > 1)
        return;
    m_pane[pane]->setText(text);
    if (update)
        m_pane[pane]->repaint();
}

QString CStatusBar::GetPaneText(int pane) const
{
    return pane >= 0 && pane <= 1 ? m_pane[pane]->text() : QString();
}
