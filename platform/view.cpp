#include "platform/view.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

// The modifiers of the key event being handled, if one is.
std::optional<Qt::KeyboardModifiers> g_keyEventModifiers;

unsigned VirtualKey(int key)
{
    switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    default: break;
    }
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return static_cast<unsigned>(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return VK_F1 + static_cast<unsigned>(key - Qt::Key_F1);
    return VK_OTHER;
}

Qt::KeyboardModifiers ModifierOfKey(int key)
{
    switch (key) {
    case Qt::Key_Shift: return Qt::ShiftModifier;
    case Qt::Key_Control: return Qt::ControlModifier;
    case Qt::Key_Alt: return Qt::AltModifier;
    default: return Qt::NoModifier;
    }
}

unsigned MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)
{
    unsigned flags = 0;
    if (buttons & Qt::LeftButton)
        flags |= MK_LBUTTON;
    if (mods & Qt::ShiftModifier)
        flags |= MK_SHIFT;
    if (mods & Qt::ControlModifier)
        flags |= MK_CONTROL;
    return flags;
}

CPoint ToPoint(const QPointF& p)
{
    const QPoint q = p.toPoint();
    return CPoint{q.x(), q.y()};
}

// Moves the image's pixels by (dx, dy); what is uncovered keeps old pixels.
void ScrollPixels(QImage& image, int dx, int dy)
{
    const int w = image.width(), h = image.height();
    if (std::abs(dx) >= w || std::abs(dy) >= h)
        return;
    const qsizetype bpl = image.bytesPerLine();
    uchar* bits = image.bits();
    if (dy < 0)
        std::memmove(bits, bits + -dy * bpl, (h + dy) * bpl);
    else if (dy > 0)
        std::memmove(bits + dy * bpl, bits, (h - dy) * bpl);
    if (dx != 0) {
        const int px = image.depth() / 8;
        for (int y = 0; y < h; ++y) {
            uchar* row = image.scanLine(y);
            if (dx < 0)
                std::memmove(row, row + -dx * px, (w + dx) * px);
            else
                std::memmove(row + dx * px, row, (w - dx) * px);
        }
    }
}

// A scroll bar that repaints only when it would look different. A followed
// log moves range and position with every update, while the slider of a long
// file stays on the same pixels; a styled bar costs more to paint than the
// text rows that changed.
class QuietScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

    // Range and position as one change: one look, one repaint at most.
    void Show(int minPos, int maxPos, int pos)
    {
        m_bSetting = true;
        setRange(minPos, maxPos);
        setValue(pos);
        m_bSetting = false;
        if (CurrentLook() != m_painted)
            update();
    }

protected:
    void sliderChange(SliderChange change) override
    {
        if (m_bSetting || (change != SliderOrientationChange && CurrentLook() == m_painted))
            return;
        QScrollBar::sliderChange(change);
    }
    void paintEvent(QPaintEvent* e) override
    {
        m_painted = CurrentLook();
        QScrollBar::paintEvent(e);
    }

public:
    // The trough the slider runs in, in the bar's coordinates.
    QRect Trough() const
    {
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        return style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarGroove, this);
    }

private:
    struct Look {
        QRect slider;
        bool atMinimum = false, atMaximum = false;
        bool operator==(const Look&) const = default;
    };
    Look CurrentLook() const
    {
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, this),
                value() == minimum(), value() == maximum()};
    }
    Look m_painted;  // what the last paint showed
    bool m_bSetting = false;
};

}  // namespace

// The text area: shows the surface, draws the caret over it and hands input to the view.
class CView::Client : public QWidget {
public:
    explicit Client(CView* view) : QWidget(view), m_view(view)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QPainter p(this);
        // Drawn from a read-only wrapper of the same pixels, so that nothing the
        // paint engine keeps can share, and later detach, the surface itself.
        const QImage& s = m_view->m_surface;
        const QImage shown(s.constBits(), s.width(), s.height(), s.bytesPerLine(), s.format());
        for (const QRect& r : e->region())
            p.drawImage(r.topLeft(), shown, r);
        if (m_view->IsCaretVisible() && m_view->m_caretBlinkOn && hasFocus()) {
            p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            p.fillRect(m_view->CaretRect(), Qt::white);
        }
    }
    void resizeEvent(QResizeEvent*) override { m_view->Resized(); }
    bool focusNextPrevChild(bool) override { return false; }  // Tab is a key of the view
    void keyPressEvent(QKeyEvent* e) override
    {
        // A modifier's own press already counts as held.
        const std::optional<Qt::KeyboardModifiers> outer = g_keyEventModifiers;
        g_keyEventModifiers = e->modifiers() | ModifierOfKey(e->key());
        m_view->OnKeyDown(VirtualKey(e->key()), 1, e->isAutoRepeat() ? 0x4000 : 0);
        g_keyEventModifiers = outer;
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            m_view->OnLButtonDown(MouseFlags(e->buttons(), e->modifiers()), ToPoint(e->position()));
    }
    void contextMenuEvent(QContextMenuEvent* e) override { m_view->OnContextMenu(ToPoint(e->pos())); }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            m_view->OnLButtonDblClk(MouseFlags(e->buttons(), e->modifiers()), ToPoint(e->position()));
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            m_view->OnLButtonUp(MouseFlags(e->buttons(), e->modifiers()), ToPoint(e->position()));
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        m_view->OnMouseMove(MouseFlags(e->buttons(), e->modifiers()), ToPoint(e->position()));
    }
    void wheelEvent(QWheelEvent* e) override
    {
        // angleDelta is in eighths of a degree: 120 per notch, the unit wanted.
        QPoint d = e->angleDelta();
        if (d.isNull()) {
            const int notch = 3 * fontMetrics().height();
            d = e->pixelDelta() * 120 / qMax(1, notch);
        }
        const bool horizontal = (d.y() == 0 && d.x() != 0) || (e->modifiers() & Qt::ShiftModifier);
        const int delta = d.y() != 0 ? d.y() : d.x();
        if (delta != 0)
            m_view->OnMouseWheel(delta, horizontal);
        e->accept();
    }
    void focusInEvent(QFocusEvent*) override
    {
        m_view->OnSetFocus();
        update(m_view->CaretRect());
    }
    void focusOutEvent(QFocusEvent*) override
    {
        m_view->OnKillFocus();
        update(m_view->CaretRect());
    }

private:
    CView* m_view;
};

CView::CView(QWidget* parent) : QWidget(parent), m_showBars([this] { ShowBars(); }, this)
{
    m_client = new Client(this);
    m_vbar = new QuietScrollBar(Qt::Vertical, this);
    m_hbar = new QuietScrollBar(Qt::Horizontal, this);
    for (int bar : {SB_HORZ, SB_VERT}) {
        QScrollBar* b = Bar(bar);
        b->setRange(m_range[bar][0], m_range[bar][1]);
        b->setFocusPolicy(Qt::NoFocus);
        // The bars shrink with the window, which may be shorter than a row.
        if (bar == SB_VERT)
            b->setMinimumHeight(1);
        else
            b->setMinimumWidth(1);
        connect(b, &QScrollBar::actionTriggered, this, [this, b](int action) { ScrollAction(b, action); });
        connect(b, &QScrollBar::sliderReleased, this, [this, b] {
            auto notify = b == m_vbar ? &CView::OnVScroll : &CView::OnHScroll;
            (this->*notify)(SB_THUMBPOSITION, b->sliderPosition());
            (this->*notify)(SB_ENDSCROLL, 0);
            m_showBars.Now();
            b->setSliderPosition(b->value());
        });
    }
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(m_client, 0, 0);
    grid->addWidget(m_vbar, 0, 2);  // column 1 for what stands beside it
    grid->addWidget(m_hbar, 1, 0);
    setFocusProxy(m_client);

    m_caretTimer = new QTimer(this);
    connect(m_caretTimer, &QTimer::timeout, this, [this] {
        m_caretBlinkOn = !m_caretBlinkOn;
        m_client->update(CaretRect());
    });
}

CView::~CView()
{
    if (m_bGrabbed)
        m_client->releaseMouse();
    // The client hands focus and input to this object's handlers; it must not
    // outlive them.
    delete m_client;
    m_client = nullptr;
}

QWidget* CView::ClientWidget() const { return m_client; }

void CView::PlaceBesideVBar(QWidget* widget)
{
    auto* holder = new QWidget(this);
    // As wide as the widget (nothing while it is hidden), as tall as the row the bar gets.
    holder->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    auto* column = new QVBoxLayout(holder);
    column->setSpacing(0);
    column->addWidget(widget);
    static_cast<QGridLayout*>(layout())->addWidget(holder, 0, 1);
    m_pBesideVBar = column;
    m_vbar->installEventFilter(this);
    FitBesideVBar();
}

void CView::FitBesideVBar()
{
    const QRect trough = static_cast<QuietScrollBar*>(m_vbar)->Trough();
    m_pBesideVBar->setContentsMargins(0, trough.top(), 0, std::max(0, m_vbar->height() - 1 - trough.bottom()));
}

bool CView::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_vbar && m_pBesideVBar && (e->type() == QEvent::Resize || e->type() == QEvent::StyleChange))
        FitBesideVBar();
    return QWidget::eventFilter(watched, e);
}

QScrollBar* CView::Bar(int bar) const { return bar == SB_VERT ? m_vbar : m_hbar; }


void CView::PostMouseMove(unsigned flags, CPoint pt)
{
    QMetaObject::invokeMethod(this, [=, this] { OnMouseMove(flags, pt); }, Qt::QueuedConnection);
}

void CView::GetClientRect(CRect* rc) const
{
    *rc = CRect{0, 0, m_client->width(), m_client->height()};
}

void CView::Resized()
{
    const QSize size = m_client->size();
    if (m_surface.size() != size) {
        if (size.isEmpty()) {
            m_store = QImage();
            m_surface = QImage();
        } else {
            // Slack of a client height above and below the window.
            m_store = QImage(size.width(), 3 * size.height(), QImage::Format_RGB32);
            m_store.fill(GetSysColor(COLOR_WINDOW));
            PointSurface(size.height());
        }
    }
    OnSize(0, size.width(), size.height());
    // The whole view is repainted on every change of size.
    Invalidate(true);
    UpdateWindow();
}

void CView::Invalidate(bool erase)
{
    InvalidateRect(nullptr, erase);
}

void CView::InvalidateRect(const CRect* rc, bool erase)
{
    const QRect client(0, 0, m_client->width(), m_client->height());
    const QRegion r = rc ? QRegion(rc->ToQRect() & client) : QRegion(client);
    if (r.isEmpty())
        return;
    m_invalid |= r;
    if (erase)
        m_erase |= r;
    ScheduleUpdate();
}

void CView::ScheduleUpdate()
{
    if (m_bUpdateScheduled)
        return;
    m_bUpdateScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_quietUntil.hasExpired()) {
                QTimer::singleShot(m_quietUntil.remainingTime(), this, [this] {
                    m_bUpdateScheduled = false;
                    UpdateWindow();
                });
                return;
            }
            m_bUpdateScheduled = false;
            UpdateWindow();
        },
        Qt::QueuedConnection);
}

void CView::PostponeUpdate(int ms)
{
    m_quietUntil.setRemainingTime(ms);
}

void CView::UpdateWindow()
{
    if (m_pPaintDC)
        return;
    const QRegion region = m_invalid & QRect(QPoint(0, 0), m_surface.size());
    const QRegion erase = m_erase & region;
    m_invalid = QRegion();
    m_erase = QRegion();
    if (!region.isEmpty())
        PaintRegion(region, erase);
    Present(region | m_presentWithPaint);
    m_presentWithPaint = QRegion();
}

void CView::PaintRegion(const QRegion& region, const QRegion& erase)
{
    CDC dc(&m_surface, &region);
    if (!erase.isEmpty()) {
        QPainter* p = dc.GetPainter();
        const QColor window = GetSysColor(COLOR_WINDOW);
        for (const QRect& r : erase)
            p->fillRect(r, window);
    }
    m_pPaintDC = &dc;
    OnDraw(&dc);
    m_pPaintDC = nullptr;
}

void CView::Present(const QRegion& region)
{
    // The surface is already up to date; the screen shows it at the next frame.
    if (!region.isEmpty())
        m_client->update(region);
}

void CView::ScrollWindow(int dx, int dy)
{
    if (m_surface.isNull() || (dx == 0 && dy == 0))
        return;
    if (dx == 0 && std::abs(dy) < m_surface.height())
        ScrollRows(dy);
    else
        ScrollPixels(m_surface, dx, dy);
    const QRect client(QPoint(0, 0), m_surface.size());
    // What was waiting to be painted moves with the pixels; the uncovered
    // strip is invalid and erased.
    m_invalid = m_invalid.translated(dx, dy) & client;
    m_erase = m_erase.translated(dx, dy) & client;
    QRegion uncovered = QRegion(client) - QRegion(client.translated(dx, dy));
    m_invalid |= uncovered;
    m_erase |= uncovered;
    m_caretPos.x += dx;
    m_caretPos.y += dy;
    m_client->update();
    ScheduleUpdate();
}

void CView::PointSurface(int top)
{
    m_nStoreTop = top;
    m_surface = QImage(m_store.bits() + top * m_store.bytesPerLine(), m_store.width(),
                       m_store.height() / 3, m_store.bytesPerLine(), QImage::Format_RGB32);
}

void CView::ScrollRows(int dy)
{
    const int h = m_surface.height();
    const qsizetype bpl = m_store.bytesPerLine();
    uchar* store = m_store.bits();
    // A copy of the surface made elsewhere has detached it from the store: take its pixels back.
    if (m_surface.constBits() != store + m_nStoreTop * bpl) {
        std::memcpy(store + m_nStoreTop * bpl, m_surface.constBits(), h * bpl);
        PointSurface(m_nStoreTop);
    }
    // Pixels move down by dy: the window onto the store moves up by as much.
    int top = m_nStoreTop - dy;
    if (top < 0 || top + h > m_store.height()) {
        // Out of slack: the rows that stay go to the middle of the store.
        const int keep = h - std::abs(dy);
        const int from = dy < 0 ? m_nStoreTop - dy : m_nStoreTop;
        top = h;
        const int to = dy < 0 ? top : top + dy;
        std::memmove(store + to * bpl, store + from * bpl, keep * bpl);
    }
    PointSurface(top);
}

CDC* CView::GetDC()
{
    if (m_pPaintDC)
        return new CDC(m_pPaintDC->GetPainter());
    return new CDC(&m_surface);
}

void CView::ReleaseDC(CDC* dc)
{
    const QRect painted = dc->PaintedRect() & QRect(QPoint(0, 0), m_surface.size());
    delete dc;
    if (m_pPaintDC)
        m_presentWithPaint |= painted;
    else
        Present(painted);
}

void CView::SetScrollRange(int bar, int minPos, int maxPos)
{
    m_range[bar][0] = minPos;
    m_range[bar][1] = maxPos;
    m_pos[bar] = std::clamp(m_pos[bar], minPos, std::max(minPos, maxPos));
    // A position set next in the same turn shows with the range: a range that
    // grows under a slider at the end must not show it a step short of it.
    if (m_bRangePosted)
        return;
    m_bRangePosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_bRangePosted = false;
            m_showBars.Request();
        },
        Qt::QueuedConnection);
}

void CView::SetScrollPos(int bar, int pos)
{
    m_pos[bar] = std::clamp(pos, m_range[bar][0], std::max(m_range[bar][0], m_range[bar][1]));
    m_showBars.Request();
}

int CView::GetScrollPos(int bar) const { return m_pos[bar]; }

void CView::ShowBars()
{
    for (int bar : {SB_HORZ, SB_VERT}) {
        auto* b = static_cast<QuietScrollBar*>(Bar(bar));
        b->setEnabled(m_range[bar][1] > m_range[bar][0]);
        b->Show(m_range[bar][0], std::max(m_range[bar][0], m_range[bar][1]), m_pos[bar]);
    }
}

void CView::GetScrollRange(int bar, int* minPos, int* maxPos) const
{
    *minPos = m_range[bar][0];
    *maxPos = m_range[bar][1];
}

void CView::ScrollAction(QScrollBar* bar, int action)
{
    int code;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
    case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
    case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
    case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
    case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
    case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
    case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
    default: return;
    }
    const int pos = bar->sliderPosition();
    if (bar == m_vbar)
        OnVScroll(code, pos);
    else
        OnHScroll(code, pos);
    // The slider lands where the view put it, not where the user pushed it.
    m_showBars.Now();
    bar->setSliderPosition(bar->value());
}

QRect CView::CaretRect() const
{
    return m_caretCreated ? QRect(m_caretPos.x, m_caretPos.y, m_caretW, m_caretH) : QRect();
}

void CView::CaretChanged(const QRect& before)
{
    m_caretBlinkOn = true;
    if (IsCaretVisible()) {
        const int flash = QGuiApplication::styleHints()->cursorFlashTime();
        if (flash > 0)
            m_caretTimer->start(flash / 2);
    } else {
        m_caretTimer->stop();
    }
    if (m_bUpdateScheduled && !m_quietUntil.hasExpired())
        m_presentWithPaint |= before | CaretRect();
    else
        m_client->update(before | CaretRect());
}

void CView::CreateSolidCaret(int width, int height)
{
    const QRect before = CaretRect();
    m_caretCreated = true;
    m_caretW = width;
    m_caretH = height;
    m_caretHide = 1;  // a new caret starts hidden
    CaretChanged(before);
}

void CView::DestroyCaret()
{
    const QRect before = CaretRect();
    m_caretCreated = false;
    CaretChanged(before);
}

void CView::SetCaretPos(CPoint pt)
{
    const QRect before = CaretRect();
    m_caretPos = pt;
    CaretChanged(before);
}

CPoint CView::GetCaretPos() const { return m_caretPos; }

void CView::ShowCaret()
{
    if (!m_caretCreated || m_caretHide == 0)
        return;
    --m_caretHide;
    CaretChanged(CaretRect());
}

void CView::HideCaret()
{
    if (!m_caretCreated)
        return;
    ++m_caretHide;
    CaretChanged(CaretRect());
}

bool CView::IsCaretVisible() const { return m_caretCreated && m_caretHide == 0; }

void CView::SetCapture()
{
    // While the button is held Qt sends every move to the pressed widget anyway.
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton) && !m_bGrabbed && m_client->isVisible()) {
        m_client->grabMouse();
        m_bGrabbed = true;
    }
}

void CView::ReleaseCapture()
{
    if (m_bGrabbed) {
        m_client->releaseMouse();
        m_bGrabbed = false;
    }
}

bool CView::IsKeyDown(unsigned vk)
{
    const Qt::KeyboardModifiers mods = g_keyEventModifiers ? *g_keyEventModifiers
                                                           : QGuiApplication::queryKeyboardModifiers();
    switch (vk) {
    case VK_SHIFT: return mods & Qt::ShiftModifier;
    case VK_CONTROL: return mods & Qt::ControlModifier;
    case VK_MENU: return mods & Qt::AltModifier;
    default: return false;
    }
}

CPoint CView::GetCursorClientPos() const
{
    const QPoint p = m_client->mapFromGlobal(QCursor::pos());
    return CPoint{p.x(), p.y()};
}
