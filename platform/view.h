// The framework's view: a widget with a backing surface of its client size,
// two scroll bars and a caret. Painting happens only on the surface:
// invalidation collects an invalid region (and an erase region); UpdateWindow
// runs OnDraw on the surface at once, clipped to that region, then presents it.
// Scrolling moves the surface's pixels and the caret and leaves the uncovered
// strip invalid. Ordinary expose events only present the surface.
#pragma once

#include <QDeadlineTimer>
#include <QImage>
#include <QRegion>
#include <QWidget>

#include "platform/cmdtarget.h"
#include "platform/framepacer.h"
#include "platform/gdi.h"

class CDocument;
class QLayout;
class QScrollBar;
class QTimer;

// Virtual keys handed to OnKeyDown.
enum : unsigned {
    VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
    VK_MENU = 0x12, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22,
    VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27,
    VK_DOWN = 0x28, VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_F1 = 0x70,
    // Letters and digits arrive as their upper-case ASCII codes; a key with no
    // code of its own arrives as VK_OTHER.
    VK_OTHER = 0xFF
};

// Scroll bars and their notification codes.
enum { SB_HORZ = 0, SB_VERT = 1 };
enum {
    SB_LINEUP = 0, SB_LINELEFT = 0, SB_LINEDOWN = 1, SB_LINERIGHT = 1, SB_PAGEUP = 2,
    SB_PAGELEFT = 2, SB_PAGEDOWN = 3, SB_PAGERIGHT = 3, SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5, SB_TOP = 6, SB_BOTTOM = 7, SB_ENDSCROLL = 8
};

// Mouse flags.
constexpr unsigned MK_LBUTTON = 0x0001, MK_SHIFT = 0x0004, MK_CONTROL = 0x0008;

class CView : public QWidget, public CCmdTarget {
    Q_OBJECT
public:
    explicit CView(QWidget* parent = nullptr);
    ~CView() override;

    CDocument* m_pDocument = nullptr;
    CDocument* GetDocument() const { return m_pDocument; }

    // Framework entry points.
    virtual void OnDraw(CDC* pDC) = 0;
    virtual void OnInitialUpdate() {}
    virtual void OnSize(unsigned type, int cx, int cy) { (void)type; (void)cx; (void)cy; }
    virtual void OnSetFocus() {}
    virtual void OnKillFocus() {}
    virtual void OnKeyDown(unsigned nChar, unsigned nRepCnt, unsigned nFlags) { (void)nChar; (void)nRepCnt; (void)nFlags; }
    virtual void OnLButtonDown(unsigned flags, CPoint pt) { (void)flags; (void)pt; }
    virtual void OnLButtonUp(unsigned flags, CPoint pt) { (void)flags; (void)pt; }
    virtual void OnLButtonDblClk(unsigned flags, CPoint pt) { (void)flags; (void)pt; }
    virtual void OnMouseMove(unsigned flags, CPoint pt) { (void)flags; (void)pt; }
    // The context menu asked for at pt (the right button, or the menu key).
    virtual void OnContextMenu(CPoint pt) { (void)pt; }
    // delta in 1/120 notches; horizontal for a sideways wheel or Shift+wheel.
    virtual void OnMouseWheel(int delta, bool horizontal) { (void)delta; (void)horizontal; }
    virtual void OnVScroll(int code, int pos) { (void)code; (void)pos; }
    virtual void OnHScroll(int code, int pos) { (void)code; (void)pos; }
    // Posts a mouse move with these flags and client position back to the view.
    void PostMouseMove(unsigned flags, CPoint pt);

    // Client area, in surface pixels.
    void GetClientRect(CRect* rc) const;

    // Repaint.
    void Invalidate(bool erase = true);
    void InvalidateRect(const CRect* rc, bool erase = true);
    void UpdateWindow();
    // The next paint that invalidation asks for waits until ms from now (an
    // explicit UpdateWindow still paints at once).
    void PostponeUpdate(int ms);
    void ScrollWindow(int dx, int dy);
    // A DC on the surface without clip, presented when released.
    CDC* GetDC();
    void ReleaseDC(CDC* dc);

    // Scroll bars; the view alone sets range and position.
    void SetScrollRange(int bar, int minPos, int maxPos);
    void SetScrollPos(int bar, int pos);
    int GetScrollPos(int bar) const;
    void GetScrollRange(int bar, int* minPos, int* maxPos) const;

    // Caret: a 3-px inverted bar drawn over the surface; hide/show are counted.
    void CreateSolidCaret(int width, int height);
    void DestroyCaret();
    void SetCaretPos(CPoint pt);
    CPoint GetCaretPos() const;
    void ShowCaret();
    void HideCaret();
    bool IsCaretVisible() const;

    // Mouse capture, and the key state: while a key is handled, as that key's
    // event gives it (the keyboard may have moved on since it was sent);
    // otherwise at the moment of the call.
    void SetCapture();
    void ReleaseCapture();
    static bool IsKeyDown(unsigned vk);
    CPoint GetCursorClientPos() const;

    const QImage& Surface() const { return m_surface; }
    QWidget* ClientWidget() const;
    // Puts widget beside the vertical bar, as tall as the bar's trough (the
    // arrows left free), so that a row of it stands beside a row of the trough.
    void PlaceBesideVBar(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void PointSurface(int top);
    void ScrollRows(int dy);
    class Client;
    friend class Client;
    void PaintRegion(const QRegion& region, const QRegion& erase);
    void Present(const QRegion& region);
    void ScheduleUpdate();
    void Resized();
    void ScrollAction(QScrollBar* bar, int action);
    QScrollBar* Bar(int bar) const;
    void ShowBars();
    void FitBesideVBar();
    QRect CaretRect() const;
    void CaretChanged(const QRect& before);

    Client* m_client = nullptr;
    QScrollBar* m_vbar = nullptr;
    QScrollBar* m_hbar = nullptr;
    QLayout* m_pBesideVBar = nullptr;  // what PlaceBesideVBar placed, in margins that follow the trough
    // The surface is a window of client height onto a taller store, so that a
    // scroll by rows moves the window instead of the pixels, most of the time.
    QImage m_store;
    int m_nStoreTop = 0;
    QImage m_surface;
    QRegion m_invalid, m_erase;
    // A paint in progress: DCs taken meanwhile share its painter, and what they
    // paint is presented with it.
    CDC* m_pPaintDC = nullptr;
    // What the next paint presents besides its own region: what those DCs
    // painted, and where the caret moved while a paint was postponed (the
    // caret must not run ahead of the page it stands on).
    QRegion m_presentWithPaint;
    bool m_bUpdateScheduled = false;
    QDeadlineTimer m_quietUntil;
    bool m_bGrabbed = false;
    // Range and position of the bars; the widgets show them once a frame at
    // most, for a styled bar takes half a millisecond to repaint and a live
    // log moves both with every line.
    int m_range[2][2] = {{0, 100}, {0, 100}};
    int m_pos[2] = {0, 0};
    CFramePacer m_showBars;
    bool m_bRangePosted = false;  // a new range waits for the end of this turn
    CPoint m_caretPos;
    int m_caretW = 0, m_caretH = 0, m_caretHide = 1;
    bool m_caretCreated = false;
    bool m_caretBlinkOn = true;
    QTimer* m_caretTimer = nullptr;
};
