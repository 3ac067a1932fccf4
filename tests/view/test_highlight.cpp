#include <set>
#include <string>
#include <utility>

#include "view_fixture.h"

namespace {

constexpr int kCols = 20;
using Cell = std::pair<int, int>;  // line, column

// Every line is kCols 'x' characters: each column is one cell of the grid.
class HighlightRuns : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        std::string text;
        for (int i = 0; i < 300; ++i)
            text += std::string(kCols, 'x') + "\r\n";
        Open(text, 30);
    }
    // Shows the selection A..P highlighted, as a full paint leaves it.
    void Show(Cell a, Cell p)
    {
        m_view->m_nAnchorLine = a.first;
        m_view->m_nAnchorCol = a.second;
        m_view->m_nCaretLine = p.first;
        m_view->m_nCaretCol = p.second;
        m_view->Invalidate(false);
        m_view->UpdateWindow();
    }
    static bool Selected(Cell a, Cell p, Cell c)
    {
        const Cell s = std::min(a, p), e = std::max(a, p);
        return s <= c && c < e;
    }
    // The probe pixel of a cell: its top-left corner, never covered by an 'x'.
    QPoint Probe(Cell c) const
    {
        return QPoint(ColumnX(c.second) + 1, (c.first - m_view->m_nTopLine) * m_h + 1);
    }
    std::vector<Cell> VisibleCells() const
    {
        std::vector<Cell> cells;
        for (int l = m_view->m_nTopLine; l <= m_view->m_nTopLine + m_view->m_nPageLines; ++l)
            for (int c = 0; c < kCols; ++c)
                cells.push_back({l, c});
        return cells;
    }
    // Marks every probe pixel, so that a cell painted afterwards shows it lost the mark.
    void MarkCells()
    {
        CDC* dc = m_view->GetDC();
        for (Cell c : VisibleCells())
            dc->GetPainter()->fillRect(QRect(Probe(c), QSize(1, 1)), Qt::magenta);
        m_view->ReleaseDC(dc);
    }
    bool Marked(Cell c) const { return Pixel(Probe(c).x(), Probe(c).y()) == QColor(Qt::magenta); }
    // The first visible cell that does not show the state the selection gives it, or "".
    std::string FirstCellAmiss() const
    {
        const Cell a{m_view->m_nAnchorLine, m_view->m_nAnchorCol}, p{m_view->m_nCaretLine, m_view->m_nCaretCol};
        for (Cell c : VisibleCells())
            if (Pixel(Probe(c).x(), Probe(c).y()) != (Selected(a, p, c) ? HighlightColour() : Window()))
                return std::to_string(c.first) + "," + std::to_string(c.second);
        return "";
    }

    // Moves the caret from P to N with extend after showing A..P, then checks
    // that exactly the cells whose state changed were painted, each in its new state.
    void CheckMove(Cell a, Cell p, Cell n)
    {
        SCOPED_TRACE(testing::Message() << "A(" << a.first << "," << a.second << ") P(" << p.first << ","
                                        << p.second << ") N(" << n.first << "," << n.second << ")");
        Show(a, p);
        MarkCells();
        m_view->SetCaret(n.second, n.first, 1, 0);
        ASSERT_EQ(m_view->m_nCaretLine, n.first);
        ASSERT_EQ(m_view->m_nCaretCol, n.second);
        // Unpainted cells kept their state, so the window shows exactly the new selection.
        for (Cell c : VisibleCells()) {
            const bool changed = Selected(a, p, c) != Selected(a, n, c);
            EXPECT_EQ(!Marked(c), changed) << "cell " << c.first << "," << c.second;
            if (!Marked(c)) {
                EXPECT_EQ(Pixel(Probe(c).x(), Probe(c).y()), Selected(a, n, c) ? HighlightColour() : Window())
                    << "cell " << c.first << "," << c.second;
            }
        }
    }
};

}  // namespace

TEST_F(HighlightRuns, ExtendRepaintsOnlyTheRunsWhoseStateChanged)
{
    const struct {
        Cell a, p, n;
    } moves[] = {
        // anchor and caret together
        {{5, 3}, {5, 3}, {5, 4}},
        {{10, 4}, {10, 4}, {11, 2}},
        {{10, 4}, {10, 4}, {7, 9}},
        // anchor below the old caret
        {{10, 5}, {8, 3}, {6, 7}},
        {{10, 5}, {7, 3}, {9, 4}},
        {{10, 5}, {8, 3}, {10, 2}},
        {{10, 5}, {8, 3}, {10, 5}},
        {{10, 5}, {8, 3}, {10, 9}},
        {{10, 5}, {8, 3}, {12, 2}},
        {{10, 5}, {8, 3}, {8, 1}},
        {{10, 5}, {8, 3}, {8, 7}},
        // anchor above the old caret
        {{4, 6}, {8, 3}, {11, 2}},
        {{4, 6}, {8, 3}, {6, 9}},
        {{4, 6}, {8, 3}, {4, 8}},
        {{4, 6}, {8, 3}, {4, 2}},
        {{4, 6}, {8, 3}, {2, 1}},
        {{4, 6}, {8, 3}, {8, 1}},
        {{4, 6}, {8, 3}, {8, 12}},
        // anchor on the old caret's line
        {{6, 8}, {6, 3}, {3, 5}},
        {{6, 3}, {6, 8}, {3, 5}},
        {{6, 8}, {6, 3}, {9, 5}},
        {{6, 3}, {6, 8}, {9, 5}},
        {{5, 10}, {5, 14}, {5, 17}},
        {{5, 10}, {5, 14}, {5, 12}},
        {{5, 10}, {5, 14}, {5, 6}},
        {{5, 10}, {5, 6}, {5, 2}},
        {{5, 10}, {5, 6}, {5, 8}},
        {{5, 10}, {5, 6}, {5, 15}},
    };
    for (const auto& m : moves)
        CheckMove(m.a, m.p, m.n);
}

TEST_F(HighlightRuns, ExtendRepaintsOnlyTheChangedRunsForEveryMoveNearTheAnchor)
{
    // The anchor at a line's start, middle and end; the carets on the lines
    // around it, at the line's ends and on and either side of the anchor's column.
    for (Cell a : {Cell{10, 0}, Cell{10, 10}, Cell{10, kCols}}) {
        std::set<Cell> carets;
        for (int l = a.first - 2; l <= a.first + 2; ++l)
            for (int c : {0, a.second - 1, a.second, a.second + 1, kCols})
                if (c >= 0 && c <= kCols)
                    carets.insert({l, c});
        for (Cell p : carets)
            for (Cell n : carets)
                CheckMove(a, p, n);
    }
}

TEST_F(HighlightRuns, MultiLineSelectionIsClippedToThePage)
{
    m_view->GotoLine(100);
    Show({3, 4}, {200, 5});
    for (Cell c : VisibleCells())
        EXPECT_EQ(Pixel(Probe(c).x(), Probe(c).y()), HighlightColour()) << c.first << "," << c.second;
    m_view->HighlightSelection(0);
    for (Cell c : VisibleCells())
        EXPECT_EQ(Pixel(Probe(c).x(), Probe(c).y()), Window()) << c.first << "," << c.second;
}

TEST_F(HighlightRuns, SelectionWhollyOffThePageShowsNothing)
{
    m_view->GotoLine(100);
    for (auto [a, p] : {std::pair<Cell, Cell>{{3, 4}, {50, 5}}, {{140, 2}, {200, 1}}}) {
        Show(a, p);
        for (Cell c : VisibleCells())
            EXPECT_EQ(Pixel(Probe(c).x(), Probe(c).y()), Window()) << c.first << "," << c.second;
    }
}

TEST_F(HighlightRuns, EmptySelectionPaintsNothing)
{
    Show({5, 3}, {5, 3});
    MarkCells();
    m_view->HighlightSelection(1);
    for (Cell c : VisibleCells())
        EXPECT_TRUE(Marked(c));
}

TEST_F(HighlightRuns, ASelectionThatLeavesThePageMarksOnlyItsPartOfTheEdgeRow)
{
    m_view->GotoLine(100);
    const int top = m_view->m_nTopLine, bottom = top + m_view->m_nPageLines;
    const struct {
        Cell from, to;
        int edgeLine, firstMarked, endMarked;
    } cases[] = {
        {{3, 4}, {top, 5}, top, 0, 5},                // from above the page to the top row
        {{bottom, 7}, {250, 5}, bottom, 7, kCols},  // from the bottom row to below the page
    };
    for (const auto& c : cases) {
        Show(c.from, c.to);
        for (int col = 0; col < kCols; ++col) {
            const QPoint p = Probe({c.edgeLine, col});
            EXPECT_EQ(Pixel(p.x(), p.y()), col >= c.firstMarked && col < c.endMarked ? HighlightColour() : Window())
                << "row " << c.edgeLine << " column " << col;
        }
    }
}

namespace {

// A move of the view: by the keys, the bars, the wheel or a drag resting above or below the page.
enum class Move { ShiftDown, ShiftUp, ShiftCtrlDown, ShiftCtrlUp, BarDown, BarUp, WheelDown, WheelUp, DragAbove, DragBelow };

}  // namespace

// Rows that a one-row scroll brings into view show their part of the
// selection, and a scroll that ends the selection takes its highlight along.
TEST_F(HighlightRuns, AfterEveryMoveThatScrollsTheWindowShowsExactlyTheSelection)
{
    using enum Move;
    const struct {
        const char* name;
        int top;
        Cell a, p;
        std::vector<Move> moves;
    } cases[] = {
        {"shrinking down to an anchor below the page", 0, {50, 5}, {25, 3}, std::vector(8, ShiftDown)},
        {"shrinking up to an anchor above the page", 100, {80, 5}, {104, 3}, std::vector(8, ShiftUp)},
        {"growing down across the bottom", 0, {20, 4}, {27, 2}, std::vector(6, ShiftDown)},
        {"growing up across the top", 100, {110, 4}, {102, 2}, std::vector(6, ShiftUp)},
        {"scrolling the caret along down", 0, {50, 5}, {0, 3}, {ShiftCtrlDown, ShiftCtrlDown}},
        {"scrolling the caret along up", 100, {80, 5}, {129, 3}, {ShiftCtrlUp, ShiftCtrlUp}},
        {"the bar ends a selection from the top row", 0, {3, 1}, {0, 1}, {BarDown}},
        {"the bar ends a selection from the last row", 100, {120, 1}, {129, 6}, {BarUp}},
        {"the wheel ends a selection from the top row", 0, {40, 1}, {0, 1}, {WheelDown}},
        {"the wheel ends a selection from the last row", 100, {90, 1}, {129, 6}, {WheelUp}},
        {"a drag above the page and back below it", 40, {68, 5}, {68, 5},
         {DragAbove, DragAbove, DragAbove, DragAbove, DragAbove, DragAbove, DragBelow, DragBelow, DragBelow, DragBelow}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_view->GotoLine(c.top);
        Show(c.a, c.p);
        m_view->m_bButtonDown = 1;
        m_view->m_bCapture = 1;
        const int col = kCols / 2 * m_cw, above = -1, below = m_view->m_nPageLines * m_h + 2;
        for (size_t i = 0; i < c.moves.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "move " << i);
            const int caret = m_view->m_nCaretCol;
            switch (c.moves[i]) {
            case ShiftDown: m_view->LineDown(caret, 1); break;
            case ShiftUp: m_view->LineUp(caret, 1); break;
            case ShiftCtrlDown: m_view->ScrollLineDown(caret, 1); break;
            case ShiftCtrlUp: m_view->ScrollLineUp(caret, 1); break;
            case BarDown: m_view->OnVScroll(SB_LINEDOWN, 0); break;
            case BarUp: m_view->OnVScroll(SB_LINEUP, 0); break;
            case WheelDown: m_view->OnMouseWheel(-40, false); break;
            case WheelUp: m_view->OnMouseWheel(40, false); break;
            case DragAbove: m_view->OnMouseMove(MK_LBUTTON, {col, above}); break;
            case DragBelow: m_view->OnMouseMove(MK_LBUTTON, {col, below}); break;
            }
            EXPECT_EQ(FirstCellAmiss(), "") << "top " << m_view->m_nTopLine;
        }
        m_view->m_bButtonDown = 0;
        m_view->m_bCapture = 0;
    }
    // The drag's scroll moves posted back to the view are not run.
}
