// Hit testing, clicks, drags and the word at the caret.
#include <QCursor>

#include "tests/input/input_fixture.h"

namespace {

using Selection = InputTest::Selection;

class Mouse : public InputTest {
protected:
    int RowY(int line) const { return (line - m_view->m_nTopLine) * m_view->m_nLineHeight + 2; }
    int ColumnX(int line, int col)
    {
        char text[kLineBuffer];
        m_doc.ReadLine(text, Row(line));
        return m_view->m_nHOffset + m_view->MeasureColumn(text, col);
    }
    void Send(QEvent::Type type, QPoint pt, Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, pt, Client()->mapToGlobal(pt), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(Client(), &e);
    }
    void Press(QPoint pt) { Send(QEvent::MouseButtonPress, pt, Qt::LeftButton); }
    void Move(QPoint pt) { Send(QEvent::MouseMove, pt, Qt::LeftButton); }
    void Release(QPoint pt) { Send(QEvent::MouseButtonRelease, pt, Qt::NoButton); }
    // What the window system delivers for a double click.
    void DoubleClick(QPoint pt)
    {
        Press(pt);
        Release(pt);
        Send(QEvent::MouseButtonDblClick, pt, Qt::LeftButton);
        Release(pt);
    }
};

// A line in the test's code page: \x82\xa0 and \x82\xa2 are double-byte
// characters, \xb1 a half-width katakana. The last two lines hold characters
// whose second byte is an ASCII value that is no word byte on its own:
// サーバ (83 54 81 5B 83 6F), then 表ソ能十チボミ (second bytes \ \ \ \ ` { ~).
const std::vector<std::string> kWordLines = {
    "foo_bar-baz(x)", "ab cd", "abc  ", "", "   ", "x..y", "\x82\xa0\x82\xa2" "abc def", "abc\xb1" "def",
    "\x83\x54\x81\x5B\x83\x6F x", "a\x95\x5C\x83\x5C\x94\x5C\x8F\x5C\x83\x60\x83\x7B\x83\x7E" "b c",
};

}  // namespace

TEST_F(Mouse, HitTestFlagsAndColumns)
{
    Open({"hello", "a\x82\xa0" "b", "last"});
    const int h = m_view->m_nLineHeight;
    const int g = m_view->m_nGutterWidth;
    ASSERT_EQ(g, Advance(m_view->m_font.GetQFont(), "0000000:"));
    struct Case {
        const char* name;
        int x, y, col, line, flags;
    } const cases[] = {
        {"in the gutter", g - 1, RowY(1), 0, 1, HIT_GUTTER},
        {"right of the end", ColumnX(0, 5) + 40, RowY(0), 5, 0, HIT_EOL},
        {"on the left half of a character", ColumnX(0, 1) + 1, RowY(0), 1, 0, HIT_CHAR},
        {"on the right half of a character", ColumnX(0, 2) - 1, RowY(0), 1, 0, HIT_CHAR},
        {"below the last line of a short document", ColumnX(0, 2), 10 * h, 0, 3, HIT_OUTSIDE | HIT_EOL},
        {"a row above the window", ColumnX(0, 2), -1, 2, 0, HIT_OUTSIDE | HIT_CHAR},
        {"a double-byte character's first byte", ColumnX(1, 1) + 1, RowY(1), 1, 1, HIT_CHAR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int col = -1, line = -1;
        EXPECT_EQ(m_view->HitTest(c.x, c.y, &col, &line), c.flags);
        EXPECT_EQ(col, c.col);
        EXPECT_EQ(line, c.line);
    }
}

TEST_F(Mouse, HitTestAboveAndBelowThePage)
{
    Open(Numbered(100));
    m_view->GotoLine(10);
    const int h = m_view->m_nLineHeight;
    int col, line;
    EXPECT_EQ(m_view->HitTest(2000, -1, &col, &line), HIT_ABOVE | HIT_EOL);  // rounds down to the row above
    EXPECT_EQ(line, 10);
    EXPECT_EQ(m_view->HitTest(2000, -h * 11, &col, &line), HIT_OUTSIDE | HIT_EOL);  // before line 0
    EXPECT_EQ(line, 0);
    EXPECT_EQ(m_view->HitTest(2000, kRows * h + 1, &col, &line), HIT_BELOW | HIT_EOL);  // the partial row
    EXPECT_EQ(line, 10 + kRows - 1);
}

// Wherever the pointer is, the column is the one the measuring gives: the
// first n bytes wider than x put it at n - 1, tabs, control bytes and
// double-byte characters included, with and without the gutter, scrolled.
TEST_F(Mouse, HitTestAgreesWithTheMeasuringAtEveryPixel)
{
    const std::string text = "a\tb\x82\xa0\x01z\t\t\x82\xa2!";
    Open({text});
    const int len = static_cast<int>(text.size());
    for (int gutter : {1, 0}) {
        if (m_view->m_bLineNumber != gutter)
            Command(ID_VIEW_LINENUMBER);
        for (int offset : {0, -7}) {
            m_view->m_nHOffset = offset;
            const int right = m_view->MeasureColumn(text.c_str(), len) + offset + 3;
            for (int x = std::max(0, m_view->m_nGutterWidth + offset); x < right; ++x) {
                int expected = len;
                for (int n = 1; n <= len; ++n)
                    if (m_view->MeasureColumn(text.c_str(), n) > x - offset) {
                        expected = n - 1;
                        break;
                    }
                int col, line;
                const int flags = m_view->HitTest(x, RowY(0), &col, &line);
                ASSERT_EQ(col, expected) << "x " << x << " gutter " << gutter << " offset " << offset;
                ASSERT_EQ(flags, expected < len ? HIT_CHAR : HIT_EOL);
            }
        }
    }
}

TEST_F(Mouse, PressPutsCaretAndAnchorUnderThePointer)
{
    Open({"hello", "a\x82\xa0" "b", "last"});
    struct Case {
        const char* name;
        QPoint pt;
        Selection after;
    } const cases[] = {
        {"in the gutter", {m_view->m_nGutterWidth / 2, RowY(2)}, {2, 0, 2, 0}},
        {"right of a line's end", {ColumnX(0, 5) + 30, RowY(0)}, {0, 5, 0, 5}},
        {"below the last line", {ColumnX(0, 3), RowY(8)}, {3, 0, 3, 0}},
        {"on the right half of a character", {ColumnX(0, 4) - 1, RowY(0)}, {0, 3, 0, 3}},
        {"on a double-byte character's second half", {ColumnX(1, 3) - 1, RowY(1)}, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetSelection(0, 0, 0, 1);
        Press(c.pt);
        Release(c.pt);
        EXPECT_EQ(GetSelection(), c.after);
    }
}

TEST_F(Mouse, DragExtendsFromTheSecondMove)
{
    Open(Numbered(10));
    Press({ColumnX(2, 1), RowY(2)});
    Move({ColumnX(4, 3), RowY(4)});
    EXPECT_EQ(GetSelection(), (Selection{2, 1, 2, 1}));  // the first move only captures
    EXPECT_EQ(m_view->m_bCapture, 1);
    Move({ColumnX(4, 3), RowY(4)});
    EXPECT_EQ(GetSelection(), (Selection{2, 1, 4, 3}));
    Move({ColumnX(1, 2), RowY(1)});
    EXPECT_EQ(GetSelection(), (Selection{2, 1, 1, 2}));
    Release({ColumnX(1, 2), RowY(1)});
    EXPECT_EQ(m_view->m_bCapture, 0);
    Send(QEvent::MouseMove, {ColumnX(5, 0), RowY(5)}, Qt::NoButton);
    EXPECT_EQ(GetSelection(), (Selection{2, 1, 1, 2}));
}

// Resting below the page, the drag scrolls by posted moves; after the release
// the move still queued neither scrolls nor takes the mouse again.
TEST_F(Mouse, DragBelowThePageScrollsUntilTheRelease)
{
    Open(Numbered(100));
    const QPoint below(ColumnX(0, 2), kRows * m_view->m_nLineHeight + m_view->m_nLineHeight / 2 + 1);
    QCursor::setPos(Client()->mapToGlobal(below));
    ASSERT_EQ(m_view->GetCursorClientPos().y, below.y());
    Press({ColumnX(3, 0), RowY(3)});
    Move(below);
    Move(below);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::sendPostedEvents(m_view);
    EXPECT_GT(m_view->m_nTopLine, 5);
    EXPECT_EQ(m_view->m_nAnchorLine, 3);
    EXPECT_GE(m_view->m_nCaretLine, m_view->m_nTopLine + kRows - 2);
    Release(below);
    const int top = m_view->m_nTopLine;
    const Selection selection = GetSelection();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::sendPostedEvents(m_view);
    EXPECT_EQ(m_view->m_nTopLine, top);
    EXPECT_EQ(GetSelection(), selection);
    EXPECT_EQ(m_view->m_bCapture, 0);
}

TEST_F(Mouse, WordAtCaret)
{
    Open(kWordLines);
    struct Case {
        int line, caret;
        int found, start, end;
    } const cases[] = {
        {0, 5, 1, 0, 11},  // foo_bar-baz, inside bar
        {1, 2, 1, 3, 5},   // on the blank between ab and cd: cd
        {2, 5, 1, 0, 3},   // at the end after two blanks: abc
        {3, 0, 0, 0, 0},   // empty line
        {4, 1, 0, 0, 0},   // blanks only
        {5, 1, 1, 2, 2},   // on the first full stop of x..y: empty, at column 2
        {6, 0, 1, 0, 7},   // a double-byte run and abc form one word
        {6, 2, 1, 0, 7},
        {7, 1, 1, 0, 3},   // a half-width katakana ends the word
        {7, 5, 1, 4, 7},
        {8, 0, 1, 0, 6},   // サーバ whole from its first byte
        {8, 3, 1, 0, 6},   // and from the second byte of ー
        {9, 0, 1, 0, 16},  // each second byte stays in the word
        {9, 9, 1, 0, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << " caret " << c.caret);
        SetSelection(c.line, c.caret, c.line, c.caret);
        int start = -1, end = -1;
        ASSERT_EQ(m_view->WordAtCaret(&start, &end), c.found);
        if (c.found) {
            EXPECT_EQ(start, c.start);
            EXPECT_EQ(end, c.end);
        }
    }
}

TEST_F(Mouse, DoubleClickSelectsTheWordAndHighlightsIt)
{
    Open(kWordLines);
    const QPoint bar(ColumnX(0, 5) + 1, RowY(0));
    DoubleClick(bar);
    EXPECT_EQ(GetSelection(), (Selection{0, 0, 0, 11}));
    // The top pixel row of a row is background, never ink.
    EXPECT_EQ(m_view->Surface().pixelColor(ColumnX(0, 10) + 1, 0), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(m_view->Surface().pixelColor(ColumnX(0, 12) + 1, 0), GetSysColor(COLOR_WINDOW));

    DoubleClick({ColumnX(4, 1), RowY(4)});
    EXPECT_EQ(GetSelection(), (Selection{4, 1, 4, 1}));
}
