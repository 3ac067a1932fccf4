/*
 * Drives a real view over a real document by calling its caret, paging and scrolling methods
 * directly, then compares top line, caret, scroll bars and beeps with worked-out values. Tests
 * that need a document start with the fixture's Open, which waits for the index, sizes the window
 * to a number of rows and sets the beep count to zero. Later calls build on the state left by
 * earlier ones, so the order of steps within a test matters. Pixel values are computed from the
 * measured row height and character width, not from fixed font sizes.
 */
#include <algorithm>
#include <functional>

#include "view_fixture.h"

namespace {

class Viewport : public ViewFixture {
protected:
    // beeps is the running total since Open, not the beeps of the last call. The top line may lie
    // past the scroll range, where the bar holds its maximum: with 100 lines in 40 rows, top 99 is
    // expected to show as position 61. The inner max keeps the upper bound from falling below the
    // lower one, which std::clamp does not allow.
    void Expect(int top, int line, int col, int beeps)
    {
        EXPECT_EQ(m_view->m_nTopLine, top);
        EXPECT_EQ(m_view->m_nCaretLine, line);
        EXPECT_EQ(m_view->m_nCaretCol, col);
        EXPECT_EQ(m_nBeeps, beeps);
        int lo, hi;
        m_view->GetScrollRange(SB_VERT, &lo, &hi);
        EXPECT_EQ(m_view->GetScrollPos(SB_VERT), std::clamp(top, lo, std::max(lo, hi)));
        EXPECT_EQ(m_view->GetCaretPos().y, (line - top) * m_h);
    }
};

std::string Repeat(char c, int n) { return std::string(n, c); }

}  // namespace

TEST_F(Viewport, GeometryAndScrollRanges)
{
    Open(NumberedLines(100), 40);
    EXPECT_EQ(m_view->m_nLineHeight, m_h);
    EXPECT_EQ(m_view->m_nPageLines, 40);
    EXPECT_EQ(m_view->m_nClientWidth, 400);
    // The half row that Open adds below the 40 whole ones is not counted: the bottom row is row
    // 39.
    EXPECT_EQ(m_view->m_rcBottomRow.top, 39 * m_h);
    EXPECT_EQ(m_view->m_nGutterWidth, 0);
    int lo, hi;
    m_view->GetScrollRange(SB_VERT, &lo, &hi);
    EXPECT_EQ(hi, 61);
    m_view->GetScrollRange(SB_HORZ, &lo, &hi);
    EXPECT_EQ(hi, 4096);
}

TEST_F(Viewport, PageMovesOnHundredLinesInFortyRows)
{
    Open(NumberedLines(100), 40);
    m_view->SetCaret(0, 5, 0, 0);
    // A page is 39 lines, one less than the rows shown, and the caret keeps its row: top 0 to 39,
    // caret 5 to 44. The next page would reach 78 but stops at 60, one short of the 61 that
    // GotoBottom reaches.
    m_view->PageDown(0);
    Expect(39, 44, 0, 0);
    m_view->PageDown(0);
    Expect(60, 65, 0, 0);
    m_view->PageDown(0);
    Expect(60, 65, 0, 1);
    m_view->PageUp(0);
    Expect(21, 26, 0, 1);
    m_view->PageUp(0);
    Expect(0, 5, 0, 1);
    m_view->PageUp(0);
    Expect(0, 5, 0, 2);
    m_view->GotoBottom(0);
    Expect(61, 100, 0, 2);
    m_view->PageDown(0);  // past the top line it stops at: stays
    Expect(61, 100, 0, 3);
    m_view->ScrollLineDown(0, 0);
    Expect(61, 100, 0, 4);
    m_view->GotoTop(0);
    Expect(0, 0, 0, 4);
}

TEST_F(Viewport, MovesAtTheEndsOfTheDocument)
{
    Open(NumberedLines(100), 40);
    m_view->GotoLine(80);
    m_view->SetCaret(0, 99, 0, 0);
    m_view->LineDown(0, 0);
    EXPECT_EQ(m_view->m_nCaretLine, 100);
    m_view->LineDown(0, 0);
    EXPECT_EQ(m_nBeeps, 1);

    m_view->SetCaret(100, 99, 0, 0);  // the end of "L99"
    EXPECT_EQ(m_view->m_nCaretCol, 3);
    m_view->CharRight(0);
    EXPECT_EQ(m_view->m_nCaretLine, 100);
    EXPECT_EQ(m_view->m_nCaretCol, 0);
    m_view->CharRight(0);
    EXPECT_EQ(m_nBeeps, 2);

    m_view->GotoTop(0);
    m_view->SetCaret(0, 5, 0, 0);
    m_view->CharLeft(0);
    EXPECT_EQ(m_view->m_nCaretLine, 4);
    EXPECT_EQ(m_view->m_nCaretCol, 2);  // the end of "L4"
    // At the very start each of the three moves is refused with its own beep, taking the total
    // from 2 to 5.
    m_view->SetCaret(0, 0, 0, 0);
    m_view->CharLeft(0);
    m_view->LineUp(0, 0);
    m_view->ScrollLineUp(0, 0);
    EXPECT_EQ(m_nBeeps, 5);
    EXPECT_EQ(m_view->m_nCaretLine, 0);
}

TEST_F(Viewport, EmptyDocumentRefusesMovesWithABeep)
{
    Open("", 10);
    // Going to the bottom of an empty document is no refused move, so it does not beep; the three
    // calls after it beep once each.
    m_view->GotoBottom(0);
    Expect(0, 0, 0, 0);
    m_view->LineDown(0, 0);
    m_view->CharRight(0);
    m_view->PageDown(0);
    Expect(0, 0, 0, 3);
}

TEST_F(Viewport, VerticalMovesCarryTheGivenColumn)
{
    Open(Repeat('x', 20) + "\r\nabcd\r\n" + Repeat('x', 20) + "\r\n", 10);
    m_view->SetCaret(10, 0, 0, 0);
    // The caller passes the column to aim for. Column 10 is cut to 4 on "abcd", and passing that 4
    // on keeps the caret at 4 on the next long line.
    m_view->LineDown(m_view->m_nCaretCol, 0);
    EXPECT_EQ(m_view->m_nCaretCol, 4);
    m_view->LineDown(m_view->m_nCaretCol, 0);
    EXPECT_EQ(m_view->m_nCaretLine, 2);
    EXPECT_EQ(m_view->m_nCaretCol, 4);
}

TEST_F(Viewport, SnapColumnKeepsDoubleByteCharactersWhole)
{
    // a, U+3042, b; then a line ending in a lone lead byte
    Open("a\x82\xA0"
         "b\r\nab\x82\r\n",
         10);
    // Column 2 lies between the two bytes of the character at 1..2. A last argument of 0 snaps
    // back to its start, 1 snaps on to the column after it; columns outside the line are cut to 0
    // or its length, 4.
    EXPECT_EQ(m_view->SnapColumn(2, 0, 0), 1);
    EXPECT_EQ(m_view->SnapColumn(2, 0, 1), 3);
    EXPECT_EQ(m_view->SnapColumn(9, 0, 1), 4);
    EXPECT_EQ(m_view->SnapColumn(-3, 0, 0), 0);
    EXPECT_EQ(m_view->SnapColumn(3, 1, 1), 3);  // never past the line's end
    m_view->SetCaret(1, 0, 0, 0);
    m_view->CharRight(0);
    EXPECT_EQ(m_view->m_nCaretCol, 3);
    m_view->CharLeft(0);
    EXPECT_EQ(m_view->m_nCaretCol, 1);
}

TEST_F(Viewport, HorizontalFollowRestsThirtyTwoAndThirtyThreePixelsFromTheEdges)
{
    Open(Repeat('x', 200) + "\r\n", 10);
    // Rounded up: were a character 8 pixels wide, column 57 would stand at x 456, the offset would
    // become 400 - 456 - 33 = -89 and the caret would show at 367.
    const int far = (450 + m_cw - 1) / m_cw;  // the first column at x 450 or beyond
    m_view->SetCaret(far, 0, 0, 0);
    EXPECT_EQ(m_view->m_nHOffset, 400 - far * m_cw - 33);
    EXPECT_EQ(m_view->GetCaretPos().x, 367);
    EXPECT_EQ(m_view->GetScrollPos(SB_HORZ), -m_view->m_nHOffset);

    const int near = 60 / m_cw;  // left of the window now
    ASSERT_LT(m_view->m_nHOffset + near * m_cw, 0);
    m_view->SetCaret(near, 0, 0, 0);
    // The caret comes to rest 32 pixels from the left edge, unless that would need a positive
    // offset; min holds it at 0 then.
    EXPECT_EQ(m_view->m_nHOffset, std::min(0, 32 - near * m_cw));
    EXPECT_EQ(m_view->GetCaretPos().x, m_view->m_nHOffset + near * m_cw);
    m_view->SetCaret(0, 0, 0, 0);
    EXPECT_EQ(m_view->m_nHOffset, 0);
}

TEST_F(Viewport, WithTheGutterACaretNearTheLeftEdgeReturnsTheViewToItsMargin)
{
    Open(Repeat('x', 200) + "\r\n", 10, true);
    EXPECT_GT(m_view->m_nGutterWidth, 0);
    m_view->SetCaret(120, 0, 0, 0);
    ASSERT_LT(m_view->m_nHOffset, 0);
    m_view->SetCaret(m_view->m_nCaretCol - 2, 0, 0, 0);  // still in sight: no move
    const int offset = m_view->m_nHOffset;
    EXPECT_EQ(m_view->GetCaretPos().x, ColumnX(118));
    // This column starts one to two characters left of where the text area begins, beside the
    // gutter. The view is expected to go back to offset 0, not to the 32-pixel rest used without a
    // gutter.
    m_view->SetCaret(-offset / m_cw - 1, 0, 0, 0);
    EXPECT_EQ(m_view->m_nHOffset, 0);
}

// Whatever the view showed before, a new document or a fresh index starts it
// at the top: bars, offset and screen caret included.
TEST_F(Viewport, AnotherFileOrAResetIndexSetsTheBarsAndTheScreenCaret)
{
    // The same file that Open writes, so the second case cuts the open document's own file.
    const std::string path = (m_xdg.Path() + "/doc.txt").toStdString();
    const std::string other = (m_xdg.Path() + "/other.txt").toStdString();
    const struct {
        const char* name;
        std::function<void()> reset;
        int lines;
    } cases[] = {
        {"another file opens", [&] {
             std::ofstream(other, std::ios::binary) << NumberedLines(20);
             ASSERT_TRUE(m_doc->OnOpenDocument(other.c_str()));
             m_view->OnInitialUpdate();
         }, 20},
        {"the file is cut to nothing and three lines come", [&] {
             // The temporary stream empties the file and closes it at the end of the statement,
             // before Append runs.
             std::ofstream(path, std::ios::binary | std::ios::trunc);
             ASSERT_EQ(m_doc->Append("a\r\nb\r\nc\r\n"), 1);
         }, 3},
        {"the index is dropped", [&] { m_doc->ResetIndex(); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = NumberedLines(100);
        text.insert(text.find("\r\nL56\r\n"), Repeat('x', 200));  // line 55 is long
        Open(text, 10);
        m_view->GotoLine(50);
        m_view->SetCaret(200, 55, 0, 0);
        ASSERT_LT(m_view->m_nHOffset, 0);
        c.reset();
        Expect(0, 0, 0, 0);
        int lo, hi;
        m_view->GetScrollRange(SB_VERT, &lo, &hi);
        // 20 lines in 10 rows give 11; 3 lines and 0 lines give negative values, held at 0.
        EXPECT_EQ(std::max(lo, hi), std::max(0, c.lines - 10 + 1));  // the range the bar shows
        EXPECT_EQ(m_view->m_nHOffset, 0);
        EXPECT_EQ(m_view->GetScrollPos(SB_HORZ), 0);
        EXPECT_EQ(m_view->GetCaretPos().x, 0);
        // The view goes before the document it was added to, as in TearDown.
        m_view.reset();
        m_doc.reset();
    }
}

TEST_F(Viewport, GotoLineLimits)
{
    Open(NumberedLines(100), 40);
    m_view->SetCaret(0, 7, 0, 0);
    m_view->GotoLine(0);  // the current top line: nothing, though the caret is elsewhere
    Expect(0, 7, 0, 0);
    m_view->GotoLine(1000);
    Expect(99, 99, 0, 0);
    m_view->GotoLine(-5);
    Expect(0, 0, 0, 0);
    m_view->GotoLine(50);
    Expect(50, 50, 0, 0);
}

// A window made shorter than the caret's row moves the caret up to the last
// whole row, keeping the top line and the anchor; a pane that opens over
// the row scrolls the view instead, and caret and anchor stay.
TEST_F(Viewport, ShrinkingMovesTheCaretUpUnlessAPaneCoversItsRow)
{
    for (bool pane : {false, true}) {
        SCOPED_TRACE(pane ? "a pane opens" : "the window shrinks");
        Open(NumberedLines(100), 40);
        m_view->ScrollLineDown(0, 0);
        m_view->SetCaret(0, 30, 0, 0);
        // The third argument, 1, extends the selection: the anchor stays at 30 while the caret
        // goes to 35.
        m_view->SetCaret(0, 35, 1, 0);
        m_view->m_bPaneResize = pane;
        Resize(400, 20 * m_h + 3);
        m_view->m_bPaneResize = false;
        EXPECT_EQ(m_view->m_nAnchorLine, 30);
        Expect(pane ? 16 : 1, pane ? 35 : 20, 0, 0);
    }
}

TEST_F(Viewport, OneRowViewScrollsButDoesNotPage)
{
    Open(NumberedLines(10), 1);
    // A page is the rows less one, here 0 lines, so both calls beep and move nothing.
    m_view->PageDown(0);
    m_view->PageUp(0);
    Expect(0, 0, 0, 2);
    m_view->LineDown(0, 0);
    Expect(1, 1, 0, 2);
    m_view->ScrollLineDown(0, 0);
    Expect(2, 2, 0, 2);
    m_view->ScrollLineUp(0, 0);
    Expect(1, 1, 0, 2);
}

TEST_F(Viewport, ViewShorterThanARowKeepsTheCaretInTheDocument)
{
    Open(NumberedLines(5), 0, false, 400, 3);
    EXPECT_EQ(m_view->m_nPageLines, 1);  // it pages as a view of one row
    m_view->GotoLine(2);
    m_view->OnLButtonDown(MK_LBUTTON, {m_cw + 1, 1});
    m_view->OnLButtonUp(0, {m_cw + 1, 1});
    Expect(2, 2, 1, 0);  // the click lands on the top line
    m_view->GotoTop(0);
    for (int i = 0; i < 8; ++i)
        m_view->LineDown(0, 0);
    Expect(5, 5, 0, 3);
    for (int i = 0; i < 8; ++i)
        m_view->ScrollLineDown(0, 0);
    EXPECT_EQ(m_view->m_nCaretLine, 5);
    m_view->GotoBottom(0);
    Expect(5, 5, 0, 11);
    m_view->PageUp(0);
    Expect(5, 5, 0, 12);
    for (int i = 0; i < 8; ++i)
        m_view->ScrollLineUp(0, 0);
    Expect(0, 0, 0, 15);
}

TEST_F(Viewport, VeryLongLinesAreFollowedWithoutLimit)
{
    std::string line;
    for (int i = 0; i < 1000; ++i)
        line += "abcdefg\t";
    Open(line + "\r\n", 10);
    // The column is cut to the line's 8000 bytes.
    m_view->SetCaret(100000, 0, 0, 0);
    EXPECT_EQ(m_view->m_nCaretCol, static_cast<int>(line.size()));
    // every "abcdefg" plus its tab fills one stop of eight spaces
    EXPECT_EQ(m_view->MeasureColumn(line.c_str(), 8000), 1000 * 8 * m_cw);
    EXPECT_EQ(m_view->m_nHOffset, 400 - 1000 * 8 * m_cw - 33);
    EXPECT_EQ(m_view->GetCaretPos().x, 367);
}

TEST_F(Viewport, GutterOptionIsReadAtConstructionAndWrittenAtDestruction)
{
    Open(NumberedLines(3), 10, true);
    EXPECT_EQ(m_view->m_bLineNumber, 1);
    m_view->m_bLineNumber = 0;
    // Destroying the view is what writes the option, so the setting is read only after this.
    m_view.reset();
    EXPECT_EQ(GetProfileInt(Settings::LineNumber), 0);
}

TEST_F(Viewport, MissingFontIsReportedAndTheDefaultFontUsed)
{
    // Must be stored before the view is built, since the constructor reads the face name and
    // reports the failure. Open is not used, as it would write the test face over it.
    WriteProfileString(Settings::FaceName, "No Such Face 42");
    CVu view;
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "couldn't create font");
    EXPECT_FALSE(view.m_font.IsValid());
    view.RecalcGeometry();
    QFont def = QGuiApplication::font();
    EXPECT_EQ(view.m_nLineHeight, RowHeight(def));
}
