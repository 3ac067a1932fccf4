// The match pane over a real document and view: a listing and its count,
// the jump to a row, the pane's keys, lines appended meanwhile, a file read
// again, lines longer than a row, a Shift_JIS file read by PCRE2, the bar's
// messages and how they fit, the rows after a change of font, the colour
// rules in its rows, and the marks on the page checked against a reference
// rendering.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include "tests/matchlist/match_pane_fixture.h"
#include "search/line_filter.h"
#include "text/codepage.h"
#include "view/match_list_view.h"
#include "view/match_model.h"
#include "view/match_pane.h"
#include "view/rule_store.h"

namespace {

TEST_F(MatchPaneTest, ListsCountsAndJumpsToTheMatchSelected)
{
    Open(Numbered(3000, {{5, " ERROR a"}, {1200, " x ERROR"}, {2500, "ERROR ERROR"}}));
    List("ERROR");
    EXPECT_EQ(Rows(), (std::vector<int>{5, 1200, 2500}));
    EXPECT_EQ(State(), "3 件");

    // A click: off the page, so the line lands a quarter page down, the match selected.
    CMatchListView* list = m_pane->List();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(m_pane->Model()->index(1)).center());
    EXPECT_EQ(GetSelection(), (Selection{1200, 12, 1200, 17}));
    EXPECT_EQ(m_view->m_nTopLine, 1200 - kRows / 4);

    // Enter on the next row: the first of its matches.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(GetSelection(), (Selection{2500, 9, 2500, 14}));

    // Ctrl+A, Ctrl+C: the lines' text without their numbers.
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              "line 5 ERROR a\r\nline 1200 x ERROR\r\nline 2500ERROR ERROR");

    // Empty lines copy as lines too, the first of them included.
    OpenBytes("\r\nx\r\n\r\n");
    List("^$", QStringLiteral("PCRE2"));
    ASSERT_EQ(Rows(), (std::vector<int>{0, 2}));
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->text().toStdString(), "\r\n");
}

TEST_F(MatchPaneTest, AppendedLinesThatMatchJoinTheList)
{
    Open(Numbered(100, {{10, " hit"}}));
    List("hit");
    ASSERT_EQ(Rows(), (std::vector<int>{10}));
    ASSERT_EQ(m_doc.Append("no\r\nhit new\r\nnone\r\n"), 1);
    ASSERT_EQ(m_doc.Append("hit again\r\n"), 1);
    Settle();
    EXPECT_EQ(Rows(), (std::vector<int>{10, 101, 103}));
    EXPECT_EQ(State(), "3 件");
}

// A file that another program cuts or rotates is read again: the list shows
// its lines afresh and goes on with the lines written after.
TEST_F(MatchPaneTest, AFileReadAgainIsListedAgainAndFollowed)
{
    const struct {
        const char* name;
        bool rotate;  // renamed away and written anew, else cut to nothing
    } cases[] = {{"truncated", false}, {"rotated", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open(Numbered(200, {{10, " hit"}, {150, " hit"}}));
        List("hit");
        ASSERT_EQ(Rows(), (std::vector<int>{10, 150}));
        if (c.rotate)
            ASSERT_EQ(::rename(Path().c_str(), (Path() + ".1").c_str()), 0);
        else
            ASSERT_EQ(::truncate(Path().c_str(), 0), 0);
        Write("new hit\r\nnone\r\n");
        EXPECT_TRUE(WaitUntil([&] { return Rows() == std::vector<int>{0} && !m_pane->IsListing(); }, kWaitMs));
        EXPECT_EQ(State(), "1 件");
        Write("more\r\nhit again\r\n");
        EXPECT_TRUE(WaitUntil([&] { return Rows() == std::vector<int>{0, 3}; }, kWaitMs));
        EXPECT_EQ(State(), "2 件");
    }
}

// A last line without its line end is read again with what is written after
// it: completed, it is tested again and listed once.
TEST_F(MatchPaneTest, ALastLineCompletedLaterIsListed)
{
    OpenBytes("one\r\nhi");
    List("hit");
    ASSERT_TRUE(Rows().empty());
    Write("t\r\nx");
    EXPECT_TRUE(WaitUntil([&] { return Rows() == std::vector<int>{1}; }, kWaitMs));
    Write("hit\r\n");
    EXPECT_TRUE(WaitUntil([&] { return Rows() == std::vector<int>{1, 2}; }, kWaitMs));
    List("h");
    EXPECT_EQ(Rows(), (std::vector<int>{1, 2}));

    // A match of the part read before that the whole line no longer holds goes.
    Write("hi");
    ASSERT_TRUE(WaitUntil([&] { return m_doc.CountLines() == 4; }, kWaitMs));
    List("i$", QStringLiteral("PCRE2"));
    ASSERT_EQ(Rows(), (std::vector<int>{3}));
    Write("t\r\n");
    EXPECT_TRUE(WaitUntil([&] { return Rows().empty() && !m_pane->IsListing(); }, kWaitMs));
    EXPECT_EQ(State(), "見つかりません");
}

// A line longer than a row is one entry, numbered by its line; a match
// across a cut is found and selected across it; copy gives the line whole.
TEST_F(MatchPaneTest, ALongLineIsOneEntryAndCopiesWhole)
{
    std::string longLine = std::string(20000, 'a');
    longLine.replace(kMaxLineText - 3, 6, "NEEDLE");
    OpenBytes("x a\r\n" + longLine + "\r\nend a\r\n");
    List("NEEDLE");
    EXPECT_EQ(Rows(), (std::vector<int>{1}));
    EXPECT_EQ(State(), "1 件");
    EXPECT_EQ(m_pane->Model()->data(m_pane->Model()->index(0), Qt::DisplayRole).toString().left(8), "1: aaaaa");
    m_pane->JumpToRow(0);
    EXPECT_EQ(GetSelection(), (Selection{1, kMaxLineText - 3, 2, 3}));

    List("a", QStringLiteral("PCRE2"));
    EXPECT_EQ(Rows(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(State(), "3 件");
    CMatchListView* list = m_pane->List();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "x a\r\n" + longLine + "\r\nend a");
}

// A PCRE2 expression typed in the bar reads a Shift_JIS file's characters
// whole: the jump selects the bytes of the characters it matched.
TEST_F(MatchPaneTest, APcre2ExpressionJumpsToWholeCharactersOfAShiftJisFile)
{
    OpenBytes(EncodeText(Encoding::Cp932, QString::fromUtf8("ソ能 x\r\na ソ能表示 b\r\n")));
    ASSERT_EQ(m_doc.GetEncoding(), Encoding::Cp932);
    List(QString::fromUtf8("能.示"), QStringLiteral("PCRE2"));
    EXPECT_EQ(Rows(), (std::vector<int>{1}));
    m_pane->JumpToRow(0);
    EXPECT_EQ(GetSelection(), (Selection{1, 4, 1, 10}));
}

TEST_F(MatchPaneTest, TheBarSaysWhatWentWrong)
{
    Open(Numbered(50));
    const struct {
        QString text;
        QString mode;
        const char* state;  // the start of the bar's text
    } cases[] = {
        {"nowhere", "テキスト", "見つかりません"},
        {"a(b", "PCRE2", "式の末尾: 閉じる ) がありません"},
        {"^(a|a)+$", "PCRE2", "見つかりません"},  // no line long enough to give up on
        {"line 4", "正規表現", "11 件"},
        {"line [1-2]$", "正規表現", "2 件"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        List(c.text, c.mode);
        EXPECT_EQ(State().rfind(c.state, 0), 0u) << State();
    }
    EXPECT_TRUE(m_messages.boxes.empty());
}

// A message longer than the state's room is cut short with an ellipsis; the
// text field keeps its width, and the whole message shows as the tooltip.
TEST_F(MatchPaneTest, ALongMessageLeavesTheTextFieldItsWidth)
{
    Open(Numbered(50));
    List("line", "正規表現");
    const int field = TextField(m_pane.get())->width();
    const int state = m_pane->StateLabel()->width();
    List("(?<name>a)(?<name>b)", "PCRE2");
    const QString message = QString::fromUtf8("式の 19 文字目: 同じ名前のグループが二つあります");
    ASSERT_EQ(m_pane->StateLabel()->text(), message);
    ASSERT_GT(m_pane->StateLabel()->fontMetrics().horizontalAdvance(message), state);
    EXPECT_EQ(TextField(m_pane.get())->width(), field);
    EXPECT_EQ(m_pane->StateLabel()->width(), state);
    EXPECT_EQ(m_pane->StateLabel()->toolTip(), message);
}

// A new font through the font dialog: the list's rows take its height at once.
TEST_F(MatchPaneTest, RowsTakeTheHeightOfANewFont)
{
    Open(Numbered(50));
    List("line 1");
    CMatchListView* list = m_pane->List();
    const int before = m_view->m_nLineHeight;
    ASSERT_EQ(list->visualRect(m_pane->Model()->index(1)).height(), before);
    OnModal([](CDialog* dlg) {
        Type(dlg, 1138, QStringLiteral("24"));  // the size list's edit line
        Click(dlg, IDOK);
    });
    m_view->OnViewFont();
    ASSERT_GT(m_view->m_nLineHeight, before);
    QCoreApplication::processEvents();
    EXPECT_EQ(list->visualRect(m_pane->Model()->index(1)).height(), m_view->m_nLineHeight);
    EXPECT_EQ(list->visualRect(m_pane->Model()->index(2)).top(), 2 * m_view->m_nLineHeight);
}

TEST_F(MatchPaneTest, MarksEveryOccurrenceOnThePageUnderTheText)
{
    Open(Numbered(60, {{3, " ab ab"}}));
    List("ab");
    ASSERT_EQ(Rows(), (std::vector<int>{3}));
    m_view->Invalidate(false);
    m_view->UpdateWindow();

    // The reference: the row as the paint draws it, the two runs on the marks' colour.
    const int h = m_view->m_nLineHeight;
    const QImage& surface = m_view->Surface();
    QImage ref(surface.width(), h, QImage::Format_RGB32);
    ref.fill(Qt::magenta);
    {
        CDC dc(&ref);
        dc.SelectObject(&m_view->m_font);
        const int g = m_view->m_nGutterWidth;
        dc.SetBkColor(GetSysColor(COLOR_WINDOW));
        dc.SetTextColor(GetSysColor(COLOR_HIGHLIGHT));
        const CRect cell{0, 0, g, h};
        dc.ExtTextOut(0, 0, ETO_OPAQUE, &cell, "0000003:", 8);
        const char* text = "line 3 ab ab";
        dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
        const CRect row{g, 0, std::max(g + kRowWidth, surface.width()), h};
        dc.ExtTextOut(g, 0, ETO_OPAQUE, &row, text, 12);
        dc.SetBkColor(MarkColor());
        for (int col : {7, 10}) {
            const int x1 = g + dc.GetTextExtent(text, col), x2 = g + dc.GetTextExtent(text, col + 2);
            const CRect mark{x1, 0, x2, h};
            dc.ExtTextOut(x1, 0, ETO_OPAQUE, &mark, text + col, 2);
        }
    }
    const QImage shown = surface.copy(0, 3 * h, surface.width(), h).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, ref);
    // The row without the match is the plain paint; the mark colour shows nowhere else.
    const QImage other = surface.copy(0, 4 * h, surface.width(), h);
    for (int x = 0; x < other.width(); x += 3)
        ASSERT_NE(other.pixelColor(x, h / 2), MarkColor());
}

TEST_F(MatchPaneTest, RowsShowTheColourRulesOutsideTheSelection)
{
    const QColor back(20, 160, 90);
    CRuleStore::Instance().Save({ColourRule{QStringLiteral("warn"), FilterMode::Plain, true, Qt::black, back, true}});
    Open(Numbered(20, {{2, " warn"}, {5, " error"}, {7, " warn"}}));
    List("line [257] ", QStringLiteral("正規表現"));
    ASSERT_EQ(Rows(), (std::vector<int>{2, 5, 7}));
    CMatchListView* list = m_pane->List();
    list->setCurrentIndex(m_pane->Model()->index(2, 0));
    QCoreApplication::processEvents();
    const QImage shown = list->viewport()->grab().toImage();
    // Past the text's end each row shows its background: the rule's, the
    // window's, and the selection's, which wins over the rule.
    auto backAt = [&](int row) {
        const QRect r = list->visualRect(m_pane->Model()->index(row, 0));
        return shown.pixelColor(shown.width() - 4, r.center().y());
    };
    EXPECT_EQ(backAt(0), back);
    EXPECT_EQ(backAt(1), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(backAt(2), GetSysColor(COLOR_HIGHLIGHT));
    CRuleStore::Instance().Save({});
}

}  // namespace
