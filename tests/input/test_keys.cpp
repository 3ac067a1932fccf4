// Keys, scroll bars and the wheel on a real view.
#include "tests/input/input_fixture.h"

namespace {

// Drives a view over 100 numbered lines with key presses, scroll bar codes and wheel turns, and
// checks the caret, anchor, top line and horizontal offset that result. SetUp opens the document
// for each test, so no test depends on what another left behind. The tests read and write the
// view's fields directly, which lets a case start from an offset or page size that input alone
// would not easily give. Where painting matters, Highlighted reads pixels back from the view's
// surface, and the horizontal bar test watches the count of rows drawn.
class Keys : public InputTest {
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        std::vector<std::string> lines = Numbered(100);
        // Exactly 12 bytes, so the End cases can expect column 12 and the highlight loops can run
        // over columns 3 to 11.
        lines[7] = "twelve bytes";
        Open(lines);
    }
    // Whether the top pixel of column col in line's row (background, never
    // ink) shows the highlight colour.
    bool Highlighted(int line, int col)
    {
        char text[kLineBuffer];
        m_doc.ReadLine(text, Row(line));
        // The midpoint between the column's left and right edges, so that rounding at a boundary
        // cannot pick up the neighbour's colour. The offset is zero or negative, so adding it
        // moves the sample left as the view scrolls right.
        const int x = m_view->m_nHOffset + (m_view->MeasureColumn(text, col) + m_view->MeasureColumn(text, col + 1)) / 2;
        // Counted from the top line, so the line asked about must be on screen.
        const int y = (line - m_view->m_nTopLine) * m_view->m_nLineHeight;
        return m_view->Surface().pixelColor(x, y) == GetSysColor(COLOR_HIGHLIGHT);
    }
};

using Selection = InputTest::Selection;

// Selections list the anchor's line and column first, then the caret's: {7, 3, 7, 12} is anchored
// at column 3 with the caret at column 12.
struct KeyCase {
    const char* name;
    Selection before;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    Selection after;
    int topAfter;
};

}  // namespace

TEST_F(Keys, TableWithAndWithoutCtrl)
{
    const Qt::KeyboardModifiers none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
    // The caret can stand on rows 0 to 100, the last being the position after the final line. The
    // last kRows of these 101 rows start at 101 - kRows.
    const int bottomTop = 100 - kRows + 1;  // the top line at the end of the document
    const KeyCase cases[] = {
        {"End goes to the line's end", {7, 3, 7, 3}, Qt::Key_End, none, {7, 12, 7, 12}, 0},
        {"Home goes to column 0", {7, 5, 7, 5}, Qt::Key_Home, none, {7, 0, 7, 0}, 0},
        {"Shift+End extends to the end", {7, 3, 7, 3}, Qt::Key_End, shift, {7, 3, 7, 12}, 0},
        {"Ctrl+End goes to the position after the last line", {7, 3, 7, 3}, Qt::Key_End, ctrl, {100, 0, 100, 0}, bottomTop},
        {"Shift+Ctrl+End extends to the end of the document", {7, 3, 7, 3}, Qt::Key_End, shift | ctrl,
         {7, 3, 100, 0}, bottomTop},
        {"Ctrl+Home goes to the top", {7, 3, 7, 3}, Qt::Key_Home, ctrl, {0, 0, 0, 0}, 0},
        {"Page Down moves a page less a row", {5, 0, 5, 0}, Qt::Key_PageDown, none, {kRows + 4, 0, kRows + 4, 0}, kRows - 1},
        {"Ctrl+Page Down acts as Page Down", {5, 0, 5, 0}, Qt::Key_PageDown, ctrl, {kRows + 4, 0, kRows + 4, 0}, kRows - 1},
        {"Ctrl+Left acts as Left", {7, 3, 7, 3}, Qt::Key_Left, ctrl, {7, 2, 7, 2}, 0},
        {"Right", {7, 3, 7, 3}, Qt::Key_Right, none, {7, 4, 7, 4}, 0},
        {"Down keeps the column", {7, 3, 7, 3}, Qt::Key_Down, none, {8, 3, 8, 3}, 0},
        {"Up", {7, 3, 7, 3}, Qt::Key_Up, none, {6, 3, 6, 3}, 0},
        {"Ctrl+Down scrolls the view, not the caret", {7, 3, 7, 3}, Qt::Key_Down, ctrl, {7, 3, 7, 3}, 1},
        {"Ctrl+Down takes a caret on the top row along", {0, 2, 0, 2}, Qt::Key_Down, ctrl, {1, 2, 1, 2}, 1},
        {"Shift+Down extends", {7, 3, 7, 3}, Qt::Key_Down, shift, {7, 3, 8, 3}, 0},
        {"a letter collapses the selection and moves nothing", {7, 3, 7, 9}, Qt::Key_A, none, {7, 9, 7, 9}, 0},
        {"Ctrl alone keeps the selection", {7, 3, 7, 9}, Qt::Key_Control, ctrl, {7, 3, 7, 9}, 0},
        {"Alt alone keeps the selection", {7, 3, 7, 9}, Qt::Key_Alt, Qt::AltModifier, {7, 3, 7, 9}, 0},
        {"Shift alone keeps the selection", {7, 3, 7, 9}, Qt::Key_Shift, shift, {7, 3, 7, 9}, 0},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_view->GotoLine(0);
        SetSelection(c.before.anchorLine, c.before.anchorCol, c.before.caretLine, c.before.caretCol);
        Key(c.key, c.mods);
        EXPECT_EQ(GetSelection(), c.after);
        EXPECT_EQ(m_view->m_nTopLine, c.topAfter);
    }
}

TEST_F(Keys, ShiftEndHighlightsAndALetterRemovesIt)
{
    SetSelection(7, 3, 7, 3);
    Key(Qt::Key_End, Qt::ShiftModifier);
    EXPECT_FALSE(Highlighted(7, 2));
    for (int col = 3; col < 12; ++col)
        EXPECT_TRUE(Highlighted(7, col)) << col;

    // A modifier pressed alone must leave the highlight on screen; the letter after it collapses
    // the selection to the caret at column 12.
    Key(Qt::Key_Control, Qt::ControlModifier);
    EXPECT_TRUE(Highlighted(7, 5));
    Key(Qt::Key_X);
    for (int col = 3; col < 12; ++col)
        EXPECT_FALSE(Highlighted(7, col)) << col;
    EXPECT_EQ(GetSelection(), (Selection{7, 12, 7, 12}));
}

TEST_F(Keys, VerticalBarMovesWithoutExtend)
{
    SetSelection(0, 1, 0, 4);
    m_view->OnVScroll(SB_LINEDOWN, 0);
    EXPECT_EQ(m_view->m_nTopLine, 1);
    EXPECT_EQ(GetSelection(), (Selection{1, 4, 1, 4}));  // the caret on the top row goes along, with the anchor
    m_view->OnVScroll(SB_LINEUP, 0);
    EXPECT_EQ(m_view->m_nTopLine, 0);
    m_view->OnVScroll(SB_PAGEDOWN, 0);
    EXPECT_EQ(m_view->m_nTopLine, kRows - 1);
    m_view->OnVScroll(SB_PAGEUP, 0);
    EXPECT_EQ(m_view->m_nTopLine, 0);
    // The position is taken as the line to show first, and the caret, left outside the page,
    // follows to that line.
    m_view->OnVScroll(SB_THUMBTRACK, 42);
    EXPECT_EQ(m_view->m_nTopLine, 42);
    EXPECT_EQ(m_view->m_nCaretLine, 42);
    EXPECT_EQ(m_view->GetScrollPos(SB_VERT), 42);
    // These codes change nothing: if the position were used, the top line would become 7.
    for (int code : {SB_THUMBPOSITION, SB_TOP, SB_BOTTOM, SB_ENDSCROLL})
        m_view->OnVScroll(code, 7);
    EXPECT_EQ(m_view->m_nTopLine, 42);
}

TEST_F(Keys, HorizontalBarStepsWithinItsLimits)
{
    const int w = m_view->m_nClientWidth;
    // Two cases need a wide page to hit their limits: -300 + w must reach 0, and -3800 - w must
    // pass -4096.
    ASSERT_GT(w, 300);
    struct Case {
        // Offsets are negative: a line step is 32, so -4090 would go to -4122 and is held at
        // -4096, while -20 would go to 12 and is held at 0.
        int code, pos, before, after;
        bool repaints;
    } const cases[] = {
        {SB_LINERIGHT, 0, -4090, -4096, true},
        {SB_LINERIGHT, 0, -4096, -4096, true},
        {SB_LINERIGHT, 0, -10833, -10833, true},  // a caret followed past the limit: stays
        {SB_LINELEFT, 0, -20, 0, true},
        {SB_LINELEFT, 0, 0, 0, false},
        {SB_LINELEFT, 0, -100, -68, true},
        {SB_PAGELEFT, 0, -300, 0, true},
        {SB_PAGELEFT, 0, -1200, -1200 + w, true},
        {SB_PAGERIGHT, 0, -3800, -4096, true},
        {SB_PAGERIGHT, 0, 0, -w, true},
        {SB_PAGERIGHT, 0, -10833, -10833, true},
        {SB_THUMBTRACK, 100, 0, -100, true},
        {SB_THUMBTRACK, 100, -100, -100, false},
        {SB_THUMBTRACK, 5000, 0, -4096, true},
        {SB_THUMBPOSITION, 100, -40, -40, false},
        {SB_ENDSCROLL, 0, -40, -40, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " from " << c.before);
        // Written straight to the field, so neither the bar nor the surface follows; the row count
        // is therefore read only after this.
        m_view->m_nHOffset = c.before;
        const long rows = m_view->m_nRowsDrawn;
        m_view->OnHScroll(c.code, c.pos);
        EXPECT_EQ(m_view->m_nHOffset, c.after);
        EXPECT_EQ(m_view->m_nRowsDrawn > rows, c.repaints);
        if (c.repaints) {
            // The bar's position is the offset with its sign turned, capped at kRowWidth even when
            // the offset itself lies beyond the limit. Cases without a repaint skip this, since
            // the bar may still show an earlier case's position.
            EXPECT_EQ(m_view->GetScrollPos(SB_HORZ), std::min(-c.after, kRowWidth));
        }
    }
}

TEST_F(Keys, HorizontalScrollKeepsTheScreenCaretOnItsCharacter)
{
    // The column comes before the line here, the reverse of the order in Selection.
    m_view->SetCaret(5, 7, 0, 0);
    m_view->OnHScroll(SB_LINERIGHT, 0);
    char text[kLineBuffer];
    m_doc.ReadLine(text, Row(7));
    EXPECT_EQ(m_view->GetCaretPos().x, -32 + m_view->MeasureColumn(text, 5));
    EXPECT_EQ(GetSelection(), (Selection{7, 5, 7, 5}));
}

TEST_F(Keys, WheelScrollsThreeRowsANotchAndSidewaysByTheLineStep)
{
    m_view->OnMouseWheel(-120, false);
    EXPECT_EQ(m_view->m_nTopLine, 3);
    EXPECT_EQ(m_view->m_nCaretLine, 3);  // taken along from the top row
    m_view->OnMouseWheel(-40, false);    // a third of a notch: one row
    EXPECT_EQ(m_view->m_nTopLine, 4);
    // Each turn of 20 is worth half a row, so the remainder has to be carried over for the two
    // together to scroll one.
    m_view->OnMouseWheel(-20, false);
    m_view->OnMouseWheel(-20, false);
    EXPECT_EQ(m_view->m_nTopLine, 5);
    m_view->OnMouseWheel(240, false);
    EXPECT_EQ(m_view->m_nTopLine, 0);

    // At the ends the wheel stops without a beep.
    m_view->OnMouseWheel(120, false);
    m_view->GotoLine(100 - kRows + 1);
    m_view->OnMouseWheel(-120, false);
    EXPECT_EQ(m_view->m_nTopLine, 100 - kRows + 1);
    EXPECT_EQ(m_nBeeps, 0);
    // So does a view of one row (as one shorter than a row is), on the last line.
    const int rows = m_view->m_nPageLines, top = m_view->m_nTopLine;
    // With one row the last top line is 100 - 1 + 1 = 100, the position after the final line, so
    // the view already stands at its end.
    m_view->m_nPageLines = 1;
    m_view->m_nTopLine = m_doc.m_nLines;
    m_view->OnMouseWheel(-120, false);
    EXPECT_EQ(m_view->m_nTopLine, m_doc.m_nLines);
    EXPECT_EQ(m_nBeeps, 0);
    // Both fields are put back so that the sideways turns below run on the real page size.
    m_view->m_nPageLines = rows;
    m_view->m_nTopLine = top;

    m_view->OnMouseWheel(-120, true);
    EXPECT_EQ(m_view->m_nHOffset, -32);
    m_view->OnMouseWheel(120, true);
    // The first turn back already reaches 0; this one checks that the offset never becomes
    // positive.
    m_view->OnMouseWheel(120, true);
    EXPECT_EQ(m_view->m_nHOffset, 0);
}
