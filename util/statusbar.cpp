/*
 * Shows two text panes and limits how often immediate changes repaint them. A new text is stored
 * first, then painted at once, when a frame timer fires, or by the event loop. Painting draws
 * whatever text is stored by then, so intermediate texts may never appear.
 */
#include "util/statusbar.h"

#include <QPainter>

#include "res/resource.h"

CStatusPane::CStatusPane(QWidget* parent) : QFrame(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_frameEnd.setSingleShot(true);
    connect(&m_frameEnd, &QTimer::timeout, this, [this] {
        repaint();
        m_sincePaint.start();
    });
}

QSize CStatusPane::sizeHint() const
{
    // The text never asks for room: the bar gives pane 0 the rest and pane 1 its fixed width.
    return QSize(0, fontMetrics().height() + 2 * frameWidth() + 2);
}

QSize CStatusPane::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void CStatusPane::SetText(const QString& text, bool paintNow)
{
    if (text == m_text)
        return;
    m_text = text;
    constexpr int kFrameMs = 16;
    if (!paintNow || !isVisible()) {
        // A change that is not urgent, or a hidden pane, needs no frame timing.
        update();
    } else if (!m_sincePaint.isValid() || m_sincePaint.elapsed() >= kFrameMs) {
        // This paint already shows the latest text, so a pending one is dropped.
        m_frameEnd.stop();
        repaint();
        m_sincePaint.start();
    } else if (!m_frameEnd.isActive()) {
        // Painted 5 ms ago, the pane waits another 11 ms. Further texts in that time only replace
        // m_text and do not postpone the paint.
        m_frameEnd.start(kFrameMs - static_cast<int>(m_sincePaint.elapsed()));
    }
}

void CStatusPane::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter p(this);
    QRect r = contentsRect().adjusted(2, 0, -2, 0);
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter,
               fontMetrics().elidedText(m_text, Qt::ElideRight, r.width()));
}

CStatusBar::CStatusBar(QWidget* parent) : QStatusBar(parent)
{
    setObjectName(QString::number(AFX_IDW_STATUS_BAR));
    m_pane[0] = new CStatusPane(this);
    m_pane[1] = new CStatusPane(this);
    m_pane[1]->setFixedWidth(64);
    m_pane[1]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    addWidget(m_pane[0], 1);
    addPermanentWidget(m_pane[1]);
}

void CStatusBar::SetPaneText(int pane, const QString& text, bool update)
{
    if (pane < 0 || pane > 1)
        return;
    m_pane[pane]->SetText(text, update);
}

QString CStatusBar::GetPaneText(int pane) const
{
    return pane >= 0 && pane <= 1 ? m_pane[pane]->Text() : QString();
}
