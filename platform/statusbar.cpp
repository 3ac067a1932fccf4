#include "platform/statusbar.h"

#include <QPainter>

#include <algorithm>

#include "res/resource.h"

CStatusPane::CStatusPane(QWidget* parent) : QFrame(parent), m_paint([this] { repaint(); }, this)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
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
    if (!paintNow || !isVisible())
        update();
    else
        m_paint.Request();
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
    CStatusPane* prompt = m_pane[kPromptPane] = new CStatusPane(this);
    CStatusPane* count = m_pane[kCountPane] = new CStatusPane(this);
    count->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // 64 pixels, or what the largest line count needs in the bar's font,
    // with the share of the file indexed that follows it while a file loads.
    const int widest = count->fontMetrics().horizontalAdvance(QStringLiteral("2147483647 100%"));
    count->setFixedWidth(std::max(64, widest + 4 + 2 * count->frameWidth()));
    addWidget(prompt, 1);
    addPermanentWidget(count);
}

void CStatusBar::SetPaneText(int pane, const QString& text, bool update)
{
    if (pane >= 0 && pane < kStatusPanes && m_pane[pane])
        m_pane[pane]->SetText(text, update);
}

void CStatusBar::SetPaneTip(int pane, const QString& tip)
{
    if (pane >= 0 && pane < kStatusPanes && m_pane[pane])
        m_pane[pane]->setToolTip(tip);
}

void CStatusBar::ShowTimePane(bool shown)
{
    ShowOptionalPane(kTimePane, shown, fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00.000000 +00:00")));
}

void CStatusBar::ShowPartPane(bool shown)
{
    // Room for the names logs are rotated to; a longer one is cut short.
    ShowOptionalPane(kPartPane, shown, fontMetrics().horizontalAdvance(QStringLiteral("application.log-2026010100.gz")));
}

void CStatusBar::ShowOptionalPane(int pane, bool shown, int width)
{
    // Made when first shown: a bar that never shows one has two panes. The
    // panes after pane 1 stand in the order of their indexes, so those made
    // before it that come after it go after it again.
    if (!m_pane[pane] && shown) {
        auto* made = new CStatusPane(this);
        made->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        made->setFixedWidth(width + 4 + 2 * made->frameWidth());
        m_pane[pane] = made;
        bool wasShown[kStatusPanes] = {};
        for (int later = pane + 1; later < kStatusPanes; ++later) {
            if (m_pane[later]) {
                wasShown[later] = !m_pane[later]->isHidden();
                removeWidget(m_pane[later]);
            }
        }
        addPermanentWidget(made);
        for (int later = pane + 1; later < kStatusPanes; ++later) {
            if (m_pane[later]) {
                addPermanentWidget(m_pane[later]);
                m_pane[later]->setVisible(wasShown[later]);
            }
        }
    }
    if (m_pane[pane])
        m_pane[pane]->setVisible(shown);
}

QString CStatusBar::GetPaneText(int pane) const
{
    return pane >= 0 && pane < kStatusPanes && m_pane[pane] ? m_pane[pane]->Text() : QString();
}
