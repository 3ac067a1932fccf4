// The match pane over a real document and view: a listing and its count,
// the jump to a row, the pane's keys, lines appended meanwhile, the bar's
// messages, and the marks on the page checked against a reference rendering.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "search/line_filter.h"
#include "tests/search/vu_fixture.h"
#include "view/match_list_view.h"
#include "view/match_model.h"
#include "view/match_pane.h"

namespace {

class MatchPaneTest : public VuFixture {
protected:
    void SetUp() override
    {
        VuFixture::SetUp();
        m_pane = std::make_unique<CMatchPane>(m_view, nullptr);
        m_pane->resize(640, 300);
        m_pane->show();
    }
    void TearDown() override
    {
        m_pane.reset();
        VuFixture::TearDown();
    }

    // Lists text in mode and waits for the listing's end.
    void List(const QString& text, int mode = 0)
    {
        m_pane->ModeBox()->setCurrentIndex(mode);
        m_pane->TextField()->setText(text);
        m_pane->StartListing();
        Settle();
    }
    void Settle()
    {
        QElapsedTimer t;
        t.start();
        while (m_pane->IsListing() && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
    }
    std::vector<int> Rows() const
    {
        std::vector<int> lines;
        for (int r = 0; r < m_pane->Model()->rowCount(); ++r)
            lines.push_back(m_pane->Model()->Line(r));
        return lines;
    }
    std::string State() const { return m_pane->StateLabel()->text().toStdString(); }

    std::unique_ptr<CMatchPane> m_pane;
};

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

TEST_F(MatchPaneTest, TheBarSaysWhatWentWrong)
{
    Open(Numbered(50));
    const struct {
        QString text;
        int mode;
        const char* state;  // the start of the bar's text
    } cases[] = {
        {"nowhere", 0, "見つかりません"},
        {"a(b", 2, "missing closing parenthesis"},
        {"^(a|a)+$", 2, "見つかりません"},  // no line long enough to give up on
        {"line 4", 1, "11 件"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        List(c.text, c.mode);
        EXPECT_EQ(State().rfind(c.state, 0), 0u) << State();
    }
    EXPECT_TRUE(m_messages.boxes.empty());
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

}  // namespace
