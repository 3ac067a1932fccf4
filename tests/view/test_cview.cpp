/*
 * Drives a real CView through a subclass that records each handler call and paints rows in colours
 * that tell which row was painted and when. The fixture shows the view and runs the event loop
 * once, so a test starts with a painted surface and a known client size. Tests then invalidate,
 * scroll or send Qt events, and compare the records and the surface's pixels with what should have
 * happened. Painting, posted moves and later showings of the scroll bars wait for the event loop
 * or an explicit update, so the order of those calls matters in each test.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <vector>

#include "tests/support/gui_env.h"
#include "platform/view.h"

namespace {

// Height of a painted band. The scroll test moves by exactly this much, so shifted bands stay
// aligned with the row grid.
constexpr int kRow = 10;

// Paints every row of the client in a colour of its row and of the paint's
// generation, and records what reaches it.
class Recorder : public CView {
public:
    // Paints the full client each time and leaves it to the painter's clip to limit the effect.
    // Pixels outside the clip keep the colour of an earlier generation, which is how the scroll
    // test tells moved pixels from repainted ones.
    void OnDraw(CDC* pDC) override
    {
        ++m_nDraws;
        QPainter* p = pDC->GetPainter();
        m_lastClip = p->clipRegion();
        for (int y = 0; y < height(); y += kRow)
            p->fillRect(0, y, width(), kRow, RowColour(y / kRow, m_nGeneration));
        // Asks for a second DC while the paint is running and marks the top left corner through
        // it.
        if (m_bNestedDC) {
            CDC* dc = GetDC();
            dc->GetPainter()->fillRect(0, 0, 4, 4, Qt::magenta);
            ReleaseDC(dc);
        }
    }
    void OnSize(unsigned, int cx, int cy) override { m_sizes.push_back({cx, cy}); }
    void OnVScroll(int code, int pos) override
    {
        // The bar's position changes only if the view sets it. m_bFollow switches between a view
        // that ignores the drag and one that follows it.
        m_scrolls.push_back({code, pos});
        if (m_bFollow && code == SB_THUMBTRACK)
            SetScrollPos(SB_VERT, pos);
    }
    void OnKeyDown(unsigned nChar, unsigned, unsigned) override { m_keys.push_back(nChar); }
    void OnLButtonDown(unsigned flags, CPoint pt) override { m_mouse.push_back({int(flags), pt.x, pt.y}); }
    void OnMouseMove(unsigned flags, CPoint pt) override { m_mouse.push_back({int(flags), pt.x, pt.y}); }
    void OnMouseWheel(int delta, bool horizontal) override { m_wheel.push_back({delta, horizontal}); }
    // Red identifies the row and green the generation. Red repeats only after 25 rows (20 * 25 %
    // 250 is 0), more than the 20 that fit in a height of 200; green stays within 255 up to
    // generation 2.
    static QColor RowColour(int row, int generation) { return QColor(20 * row % 250, 100 * generation, 77); }
    QScrollBar* VBar() const
    {
        for (QScrollBar* b : findChildren<QScrollBar*>())
            if (b->orientation() == Qt::Vertical)
                return b;
        return nullptr;
    }

    int m_nDraws = 0, m_nGeneration = 0;
    bool m_bNestedDC = false, m_bFollow = false;
    QRegion m_lastClip;
    std::vector<std::pair<int, int>> m_sizes, m_scrolls;
    std::vector<unsigned> m_keys;
    // Each entry is flags, x, y, for presses and moves alike, in order of arrival.
    std::vector<std::vector<int>> m_mouse;
    std::vector<std::pair<int, bool>> m_wheel;
};

// Base classes are constructed before members, so WithGuiApp is set up before m_view, which is a
// widget, is created.
class CViewTest : public ::testing::Test, WithGuiApp {
protected:
    void SetUp() override
    {
        m_view.resize(300, 200);
        m_view.show();
        // Showing only queues the resize and paint; they have to be delivered before the client
        // size is read and a test begins.
        QCoreApplication::processEvents();
        m_view.GetClientRect(&m_client);
    }
    ScopedXdg m_xdg;
    Recorder m_view;
    CRect m_client;
};

}  // namespace

TEST_F(CViewTest, ResizeMakesTheSurfaceAndRepaintsEverything)
{
    ASSERT_FALSE(m_client.IsRectEmpty());
    EXPECT_EQ(m_view.Surface().size(), QSize(m_client.Width(), m_client.Height()));
    ASSERT_FALSE(m_view.m_sizes.empty());
    EXPECT_EQ(m_view.m_sizes.back(), std::make_pair(m_client.Width(), m_client.Height()));
    EXPECT_EQ(m_view.m_lastClip, QRegion(m_client.ToQRect()));

    // Shrinking uncovers nothing new, yet the whole client must be painted again on a surface of
    // the new size.
    m_view.resize(260, 150);
    QCoreApplication::processEvents();
    m_view.GetClientRect(&m_client);
    EXPECT_EQ(m_view.Surface().size(), QSize(m_client.Width(), m_client.Height()));
    EXPECT_EQ(m_view.m_lastClip, QRegion(m_client.ToQRect()));
}

TEST_F(CViewTest, InvalidRegionIsPaintedOnlyWhenUpdatedAndOnlyThere)
{
    const int before = m_view.m_nDraws;
    // Left, top, right, bottom: a region 40 wide and 20 high, which must come back unchanged as
    // the paint's clip.
    const CRect rc{10, 20, 50, 40};
    m_view.InvalidateRect(&rc, false);
    EXPECT_EQ(m_view.m_nDraws, before);
    m_view.UpdateWindow();
    EXPECT_EQ(m_view.m_nDraws, before + 1);
    EXPECT_EQ(m_view.m_lastClip, QRegion(rc.ToQRect()));
    m_view.UpdateWindow();  // nothing left invalid
    EXPECT_EQ(m_view.m_nDraws, before + 1);

    m_view.Invalidate(false);  // left alone, the event loop paints it
    QCoreApplication::processEvents();
    EXPECT_EQ(m_view.m_nDraws, before + 2);
}

TEST_F(CViewTest, ScrollMovesPixelsAndCaretAndRepaintsOnlyTheUncoveredStrip)
{
    m_view.CreateSolidCaret(3, 8);
    m_view.SetCaretPos(CPoint{5, 50});
    // Raised before the scroll, so pixels that were only moved still show generation 0 and the
    // strip painted afterwards shows 1.
    m_view.m_nGeneration = 1;
    m_view.ScrollWindow(0, -kRow);
    EXPECT_EQ(m_view.GetCaretPos().y, 40);
    m_view.UpdateWindow();
    const QRect strip(0, m_client.bottom - kRow, m_client.Width(), kRow);
    EXPECT_EQ(m_view.m_lastClip, QRegion(strip));
    // Kept as a reference to the live surface, because the checks after the second scroll read it
    // again.
    const QImage& s = m_view.Surface();
    // After moving up by one row, the band at y = 0 shows what row 1 had been, the band at 10 what
    // row 2 had been, and so on down to the strip.
    for (int y = 0; y + kRow <= strip.top(); y += kRow)
        EXPECT_EQ(s.pixelColor(7, y + 3), Recorder::RowColour(y / kRow + 1, 0)) << "row at " << y;
    EXPECT_EQ(s.pixelColor(7, strip.top() + 3), Recorder::RowColour(strip.top() / kRow, 1));

    m_view.m_nGeneration = 2;
    m_view.ScrollWindow(0, kRow);
    m_view.UpdateWindow();
    EXPECT_EQ(m_view.m_lastClip, QRegion(0, 0, m_client.Width(), kRow));
    EXPECT_EQ(s.pixelColor(7, 3), Recorder::RowColour(0, 2));
    // Row 1 went up and came back without being repainted, so it still has its generation 0
    // colour, while row 0 was uncovered and painted anew.
    EXPECT_EQ(s.pixelColor(7, kRow + 3), Recorder::RowColour(1, 0));
    EXPECT_EQ(m_view.GetCaretPos().y, 50);
}

TEST_F(CViewTest, DcOutsideThePaintDrawsAtOnceAndInsideSharesThePaintUnclipped)
{
    CDC* dc = m_view.GetDC();
    dc->SetBkColor(Qt::cyan);
    const CRect rc{100, 100, 120, 110};
    // With an empty string and ETO_OPAQUE this only fills the rectangle with the background
    // colour. The pixel is read below without an update or a turn of the event loop.
    EXPECT_TRUE(dc->ExtTextOut(100, 100, ETO_OPAQUE, &rc, "", 0));
    m_view.ReleaseDC(dc);
    EXPECT_EQ(m_view.Surface().pixelColor(105, 105), QColor(Qt::cyan));

    m_view.m_bNestedDC = true;
    // The invalid region is far from the corner that the nested DC marks. The corner can turn
    // magenta only if that DC draws outside the paint's clip.
    const CRect far{200, 150, 220, 160};
    m_view.InvalidateRect(&far, false);
    m_view.UpdateWindow();
    EXPECT_EQ(m_view.Surface().pixelColor(1, 1), QColor(Qt::magenta));
}

TEST_F(CViewTest, CaretHideAndShowAreCounted)
{
    m_view.CreateSolidCaret(3, 12);
    EXPECT_FALSE(m_view.IsCaretVisible());  // a new caret starts hidden
    m_view.ShowCaret();
    EXPECT_TRUE(m_view.IsCaretVisible());
    m_view.ShowCaret();  // showing a shown caret changes nothing
    // Two hides need two shows: after the first show below the caret is still hidden, after the
    // second it is visible. The surplus show above was not saved up against them.
    m_view.HideCaret();
    m_view.HideCaret();
    m_view.ShowCaret();
    EXPECT_FALSE(m_view.IsCaretVisible());
    m_view.ShowCaret();
    EXPECT_TRUE(m_view.IsCaretVisible());
    m_view.DestroyCaret();
    EXPECT_FALSE(m_view.IsCaretVisible());
}

TEST_F(CViewTest, ScrollBarActionsNotifyAndTheViewAloneMovesTheBar)
{
    QScrollBar* bar = m_view.VBar();
    ASSERT_NE(bar, nullptr);
    m_view.SetScrollRange(SB_VERT, 0, 50);
    m_view.SetScrollPos(SB_VERT, 10);
    // Acts as a click on the bar's arrow. The view is told but does not move, so the position and
    // the slider must both still be at 10 afterwards.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    ASSERT_EQ(m_view.m_scrolls.size(), 2u);
    EXPECT_EQ(m_view.m_scrolls[0].first, SB_LINEDOWN);
    EXPECT_EQ(m_view.m_scrolls[1].first, SB_PAGEUP);
    EXPECT_EQ(m_view.GetScrollPos(SB_VERT), 10);
    EXPECT_EQ(bar->sliderPosition(), 10);

    // Stands for holding the slider with the mouse; positions set while it is down arrive as
    // SB_THUMBTRACK.
    bar->setSliderDown(true);
    bar->setSliderPosition(30);
    EXPECT_EQ(m_view.m_scrolls.back(), std::make_pair(int(SB_THUMBTRACK), 30));
    EXPECT_EQ(m_view.GetScrollPos(SB_VERT), 10);
    m_view.m_bFollow = true;
    bar->setSliderPosition(31);
    EXPECT_EQ(m_view.GetScrollPos(SB_VERT), 31);
    // Letting go sends two notices, the final position and then the end of the scroll, so the
    // first is read from the last entry but one.
    bar->setSliderDown(false);
    EXPECT_EQ(m_view.m_scrolls[m_view.m_scrolls.size() - 2], std::make_pair(int(SB_THUMBPOSITION), 31));
    EXPECT_EQ(m_view.m_scrolls.back().first, SB_ENDSCROLL);

    int lo, hi;
    m_view.SetScrollRange(SB_VERT, 0, -3);  // a document shorter than the page
    m_view.GetScrollRange(SB_VERT, &lo, &hi);
    EXPECT_EQ(hi, -3);
    EXPECT_EQ(m_view.GetScrollPos(SB_VERT), 0);
    // The range and position are right at once, but the bar itself may change only at a later
    // frame, hence the wait.
    EXPECT_TRUE(WaitUntil([&] { return !bar->isEnabled(); }));
}

// The view's own numbers change with each call, while the bar is touched at most once a frame. A
// thousand changes must cost two range signals: the first at once, and one that goes straight to
// the last state.
TEST_F(CViewTest, BarsFollowABurstOfChangesOnceAFrameAndEndOnTheLast)
{
    QScrollBar* bar = m_view.VBar();
    RunEventsFor(2 * kFrameMs);  // no showing of the bars within this frame
    int shown = 0;
    QObject::connect(bar, &QScrollBar::rangeChanged, [&] { ++shown; });
    for (int i = 1; i <= 1000; ++i) {
        m_view.SetScrollRange(SB_VERT, 0, 100 + i);
        m_view.SetScrollPos(SB_VERT, i);
    }
    EXPECT_EQ(shown, 1);  // the first change, at once
    EXPECT_EQ(m_view.GetScrollPos(SB_VERT), 1000);
    // The last pass sets the range to 100 + 1000 and the position to 1000; the values in between
    // need never reach the bar.
    EXPECT_TRUE(WaitUntil([&] { return bar->maximum() == 1100 && bar->value() == 1000; }));
    EXPECT_EQ(shown, 2);
}

TEST_F(CViewTest, ABarRepaintsOnlyWhenItsSliderMovesOnTheScreen)
{
    QScrollBar* bar = m_view.VBar();
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } counter;
    bar->installEventFilter(&counter);
    // Waits long enough for a delayed showing to happen, then returns the paints since the last
    // call and starts the count again from zero.
    auto settle = [&] {
        RunEventsFor(3 * kFrameMs);
        const int paints = counter.paints;
        counter.paints = 0;
        return paints;
    };
    // A long log followed at its end: the range grows, the slider stays on
    // its pixels at the bottom.
    m_view.SetScrollRange(SB_VERT, 0, 1000000);
    m_view.SetScrollPos(SB_VERT, 1000000);
    EXPECT_GT(settle(), 0);
    // Each step adds 100 to a range of a million and moves the position to the new end, so the
    // slider has nowhere to go on the screen.
    for (int i = 1; i <= 5; ++i) {
        m_view.SetScrollRange(SB_VERT, 0, 1000000 + 100 * i);
        m_view.SetScrollPos(SB_VERT, 1000000 + 100 * i);
        EXPECT_EQ(settle(), 0) << i;
    }
    // Skipping the paint must not skip the value: the bar still holds the exact position.
    EXPECT_EQ(bar->value(), 1000500);
    // Off the end, and halfway up: each shows.
    m_view.SetScrollPos(SB_VERT, 1000400);
    // The step back is 100, no larger than the steps above that needed no paint, but now the
    // position leaves the end of the range.
    EXPECT_GT(settle(), 0);
    m_view.SetScrollPos(SB_VERT, 500000);
    EXPECT_GT(settle(), 0);
    EXPECT_EQ(bar->value(), 500000);
}

TEST_F(CViewTest, InputReachesTheHandlers)
{
    // Events go to the client widget, the inner one that shows the text area, and must end up at
    // the view's handlers.
    QWidget* client = m_view.ClientWidget();
    struct Key {
        int qt;
        Qt::KeyboardModifiers mods;
        // Letters and digits arrive as their ASCII codes, and a key without a code of its own,
        // such as the exclamation mark, as VK_OTHER.
        unsigned vk;
    } keys[] = {{Qt::Key_PageDown, {}, VK_NEXT}, {Qt::Key_Home, {}, VK_HOME}, {Qt::Key_A, {}, 'A'},
                {Qt::Key_7, {}, '7'}, {Qt::Key_Tab, {}, VK_TAB}, {Qt::Key_Shift, Qt::ShiftModifier, VK_SHIFT},
                {Qt::Key_Exclam, {}, VK_OTHER}};
    for (const Key& k : keys) {
        QKeyEvent e(QEvent::KeyPress, k.qt, k.mods);
        QCoreApplication::sendEvent(client, &e);
    }
    ASSERT_EQ(m_view.m_keys.size(), std::size(keys));
    for (size_t i = 0; i < std::size(keys); ++i)
        EXPECT_EQ(m_view.m_keys[i], keys[i].vk);

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(12, 34), QPointF(12, 34), client->mapToGlobal(QPointF(12, 34)),
                      Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
    QCoreApplication::sendEvent(client, &press);
    // A move names no button of its own; the held left button is in the button state, and the
    // flags must come from there. The y of -5 lies above the client and must arrive unclamped, as
    // a drag out of the view needs.
    QMouseEvent move(QEvent::MouseMove, QPointF(15, -5), QPointF(15, -5), client->mapToGlobal(QPointF(15, -5)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(client, &move);
    ASSERT_EQ(m_view.m_mouse.size(), 2u);
    EXPECT_EQ(m_view.m_mouse[0], (std::vector<int>{int(MK_LBUTTON | MK_SHIFT), 12, 34}));
    EXPECT_EQ(m_view.m_mouse[1], (std::vector<int>{int(MK_LBUTTON), 15, -5}));

    // An angle of -240 is two notches of 120 and reaches the handler as one call. Shift changes
    // only the direction flag, not the amount.
    for (auto mods : {Qt::KeyboardModifiers{}, Qt::KeyboardModifiers{Qt::ShiftModifier}}) {
        QWheelEvent w(QPointF(5, 5), client->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -240), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(client, &w);
    }
    ASSERT_EQ(m_view.m_wheel.size(), 2u);
    EXPECT_EQ(m_view.m_wheel[0], std::make_pair(-240, false));
    EXPECT_EQ(m_view.m_wheel[1], std::make_pair(-240, true));
}

// The handler must not run inside the call that posts the move, so the count is unchanged until
// the event loop turns.
TEST_F(CViewTest, APostedMouseMoveArrivesAfterTheCurrentEvent)
{
    const size_t before = m_view.m_mouse.size();
    m_view.PostMouseMove(MK_LBUTTON, CPoint{-3, 400});
    EXPECT_EQ(m_view.m_mouse.size(), before);
    QCoreApplication::processEvents();
    ASSERT_EQ(m_view.m_mouse.size(), before + 1);
    // The point lies outside the 300 by 200 view on both axes and still arrives as it was posted.
    EXPECT_EQ(m_view.m_mouse.back(), (std::vector<int>{int(MK_LBUTTON), -3, 400}));
}
