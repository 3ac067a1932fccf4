#include "view_fixture.h"

#include "res/resource.h"

#include <QThread>

namespace {

// New lines "N0", "N1", ... to append.
std::string NewLines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "N" + std::to_string(i) + "\r\n";
    return text;
}

// Counts the paint events a widget gets.
struct PaintCounter : QObject {
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        m_nPaints += e->type() == QEvent::Paint;
        return false;
    }
    int m_nPaints = 0;
};

}  // namespace

TEST_F(ViewFixture, AppendedLinesOnATenRowPage)
{
    const struct {
        const char* name;
        int lines, caret;
        std::string append;
        bool autoScroll;
        int top, caretAfter, rowsDrawn;  // rows of text or blank rows painted
        bool partialRowStale;  // the partial row waits for the next paint
    } cases[] = {
        {"new lines end above the last row", 5, 0, NewLines(3), true, 0, 8, 3, false},
                // lines 8 and 9 where they fall, then one scroll of three rows draws lines 10 .. 12;
                // line 13 is the empty end
        {"scrolled to the end", 8, 0, NewLines(5), true, 3, 13, 2 + 3, false},
        {"one line onto the last row", 9, 0, NewLines(1), true, 1, 10, 1, false},
        {"two lines past the last row", 9, 0, NewLines(2), true, 1, 10, 1 + 1, false},
        {"jump to the end", 100, 0, NewLines(1), true, 92, 101, 11, false},
        {"last line on the last row: two rows up, the new line drawn", 10, 0, NewLines(1), true, 2, 11, 1, false},
        {"empty document, auto-scroll on", 0, 0, NewLines(4), true, 0, 0, 11, false},
        {"empty document, auto-scroll off", 0, 0, NewLines(4), false, 0, 0, 11, false},
        {"no line completed", 8, 0, "partial", true, 0, 8, 0, false},
        {"off: rows of the new lines", 8, 3, NewLines(5), false, 0, 3, 2, true},
        {"off: onto the partial row", 10, 3, NewLines(2), false, 0, 3, 2, false},
        {"off: below the page", 100, 3, NewLines(1), false, 0, 3, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open(NumberedLines(c.lines), 10);
        m_doc->m_bAutoScroll = c.autoScroll;
        m_view->SetCaret(0, c.caret, 0, 0);
        const long drawn = m_view->m_nRowsDrawn;
        ASSERT_EQ(m_doc->Append(c.append.c_str()), 1);
        EXPECT_EQ(m_view->m_nTopLine, c.top);
        EXPECT_EQ(m_view->m_nCaretLine, c.caretAfter);
        EXPECT_EQ(m_view->m_nCaretCol, 0);
        EXPECT_EQ(m_view->m_nAnchorLine, c.caretAfter);
        EXPECT_EQ(m_view->m_nRowsDrawn - drawn, c.rowsDrawn);
        EXPECT_EQ(m_view->GetCaretPos().y, (c.caretAfter - c.top) * m_h);
        int lo, hi;
        m_view->GetScrollRange(SB_VERT, &lo, &hi);
        const int n = m_doc->m_nLines;
        EXPECT_EQ(hi, n - 9 > 0 ? n - 9 : c.lines - 9);  // a range that would not grow stays
        const std::vector<QImage> shown = AllRows();
        const std::vector<QImage> full = FullPaintRows();
        for (int r = 0; r < 10; ++r)
            EXPECT_TRUE(shown[r] == full[r]) << "row " << r;
        EXPECT_EQ(shown[10] == full[10], !c.partialRowStale);
        m_view.reset();
        m_doc.reset();
    }
}

TEST_F(ViewFixture, AutoScrollBringsAViewScrolledRightBackToItsMargin)
{
    Open(NumberedLines(5), 10);
    m_view->m_nHOffset = -50;
    ASSERT_EQ(m_doc->Append(NewLines(1).c_str()), 1);
    EXPECT_EQ(m_view->m_nHOffset, 0);
    EXPECT_EQ(m_view->m_nCaretLine, 6);
    const std::vector<QImage> shown = AllRows();
    EXPECT_TRUE(shown == FullPaintRows());
}

TEST_F(ViewFixture, AutoScrollRemovesTheHighlightOfTheSelectionItEnds)
{
    Open(NumberedLines(5), 10);
    m_view->SetCaret(1, 1, 0, 0);
    m_view->SetCaret(2, 3, 1, 0);
    ASSERT_EQ(m_doc->Append(NewLines(1).c_str()), 1);
    EXPECT_FALSE(m_view->CanCopy());
    const std::vector<QImage> shown = AllRows();
    EXPECT_TRUE(shown == FullPaintRows());
}

TEST_F(ViewFixture, ViewShorterThanARowFollowsTheEnd)
{
    Open(NumberedLines(3), 0, false, 400, 4);
    ASSERT_EQ(m_doc->Append(NewLines(5).c_str()), 1);
    EXPECT_EQ(m_view->m_nCaretLine, 8);
    EXPECT_EQ(m_view->m_nTopLine, 8);
}

TEST_F(ViewFixture, LinesThatComeWhileTheLastFramesPaintIsDueJoinIt)
{
    Open(NumberedLines(8), 10);
    ASSERT_EQ(m_doc->Append(NewLines(1).c_str()), 1);  // painted before it returns
    m_view->m_appendShown.start();
    ASSERT_EQ(m_doc->Append(NewLines(3).c_str()), 1);  // within the frame: its paint waits
    const long drawn = m_view->m_nRowsDrawn;
    QThread::msleep(kFrameMs + 4);  // the frame ends while the loop is busy elsewhere
    ASSERT_EQ(m_doc->Append(NewLines(3).c_str()), 1);
    EXPECT_EQ(m_view->m_nRowsDrawn, drawn);
    RunEventsFor(60);
    EXPECT_EQ(m_view->m_nRowsDrawn - drawn, 11);  // one whole page, once
    EXPECT_TRUE(AllRows() == FullPaintRows());
}

TEST_F(ViewFixture, AppendsFasterThanFramesAreFollowedAtOnceAndPaintedWhenTheFrameEnds)
{
    Open(NumberedLines(8), 10);
    ASSERT_EQ(m_doc->Append(NewLines(1).c_str()), 1);  // painted before it returns
    const long drawn = m_view->m_nRowsDrawn;
    // A burst within the same frame: the view follows, the paint waits. (The
    // frame's clock restarts before each call, so a busy machine cannot
    // stretch the burst past it.)
    QCoreApplication::processEvents();
    PaintCounter screen(m_view->ClientWidget());
    for (int i = 0; i < 20; ++i) {
        m_view->m_appendShown.start();
        ASSERT_EQ(m_doc->Append(NewLines(3).c_str()), 1);
    }
    QElapsedTimer sinceBurst;
    sinceBurst.start();
    EXPECT_EQ(m_view->m_nRowsDrawn, drawn);
    QCoreApplication::processEvents();
    // Neither the caret nor anything else reaches the screen before the page does.
    if (sinceBurst.elapsed() < kFrameMs) {
        EXPECT_EQ(screen.m_nPaints, 0);
    }
    // As row by row: each append finds the old last line on the last whole
    // row and jumps, leaving the end on the last whole row.
    const int n = m_doc->m_nLines;
    EXPECT_EQ(m_view->m_nTopLine, n - 9);
    EXPECT_EQ(m_view->m_nCaretLine, n);
    EXPECT_EQ(m_view->m_nAnchorLine, n);
    EXPECT_EQ(m_view->GetScrollPos(SB_VERT), n - 9);
    RunEventsFor(60);
    EXPECT_EQ(m_view->m_nRowsDrawn - drawn, 11);  // one whole page, once
    EXPECT_TRUE(AllRows() == FullPaintRows());
}

// Appends that come within a frame of the last paint are followed on the
// numbers alone; they must leave the view where the painted follow does.
TEST_F(ViewFixture, TheFollowWithoutPaintingEndsWhereThePaintedFollowEnds)
{
    Open(NumberedLines(30), 10);
    CVu paced;
    m_doc->AddView(&paced);
    paced.resize(m_view->size());
    paced.show();
    QCoreApplication::processEvents();
    paced.OnInitialUpdate();
    ASSERT_EQ(paced.m_nPageLines, 10);
    for (int fromEnd : {0, 3, 8, 9, 10, 11, 30}) {
        for (int count : {0, 1, 2, 3, 9, 10, 11, 12, 25}) {
            SCOPED_TRACE(testing::Message() << "last line " << fromEnd << " rows below the top, " << count << " new");
            const int top = std::max(0, m_doc->m_nLines - 1 - fromEnd);
            for (CVu* view : {m_view.get(), &paced}) {
                view->GotoLine(top);
                view->SetCaret(0, top + 2, 0, 0);
            }
            m_view->m_appendShown.invalidate();
            paced.m_appendShown.start();
            ASSERT_EQ(m_doc->Append(NewLines(count).c_str()), 1);  // the painted follow, in the first view
            paced.OnAppended({count, AutoScroll::On});
            EXPECT_EQ(paced.m_nTopLine, m_view->m_nTopLine);
            EXPECT_EQ(paced.m_nCaretLine, m_view->m_nCaretLine);
            EXPECT_EQ(paced.m_nAnchorLine, m_view->m_nAnchorLine);
            EXPECT_EQ(paced.GetCaretPos().y, m_view->GetCaretPos().y);
            EXPECT_EQ(paced.GetScrollPos(SB_VERT), m_view->GetScrollPos(SB_VERT));
        }
    }
    m_doc->RemoveView(&paced);
}
