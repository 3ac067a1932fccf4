// The match list's keys and neighbours on the real pane and view: F4 and
// Shift+F4 over a list in each mode on a Shift_JIS and a UTF-8 file, the
// bookmarked lines among the matches, the history of texts on Up and Down
// and in the drop-down, and the overview strip beside the view's bar.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>

#include "document/bookmarks.h"
#include "tests/matchlist/match_pane_fixture.h"
#include "text/codepage.h"
#include "view/history_box.h"
#include "view/match_list_view.h"
#include "view/overview_strip.h"

namespace {

using Selection = InputTest::Selection;

class MatchSteps : public MatchPaneTest {
protected:
    // Lists text in the mode of that name, case as given, and waits for the listing's end.
    void ListWith(const QString& text, const QString& mode, bool matchCase)
    {
        {
            const QSignalBlocker quietMode(ModeBox(m_pane.get())), quietCase(CaseBox(m_pane.get()));
            ModeBox(m_pane.get())->setCurrentIndex(ModeBox(m_pane.get())->findText(mode));
            CaseBox(m_pane.get())->setChecked(matchCase);
        }
        TextField(m_pane.get())->setText(text);
        m_pane->StartListing();
        Settle();
    }
    void ToggleBookmark(int line)
    {
        m_view->SetCaret(0, line, 0, 0);
        Command(ID_BOOKMARK_TOGGLE);
    }
    // The history's texts as stored.
    static std::vector<std::string> Stored()
    {
        std::vector<std::string> texts;
        for (const ListedText& t : CMatchHistory::Load())
            texts.push_back(t.text.toStdString());
        return texts;
    }
    std::string Field() const { return TextField(m_pane.get())->text().toStdString(); }
    std::string Mode() const { return ModeBox(m_pane.get())->currentText().toStdString(); }
    void Press(Qt::Key key) { QTest::keyClick(m_pane->HistoryBox(), key); }
};

// The columns of the first occurrence of what in line, in the file's encoding.
Selection Columns(Encoding enc, int line, const QString& text, const QString& what)
{
    const int from = static_cast<int>(EncodeText(enc, text.left(text.indexOf(what))).size());
    return {line, from, line, from + static_cast<int>(EncodeText(enc, what).size())};
}

// F4 from the caret selects each listed match in turn, placed as a search
// places it and with the list's row current, and beeps past the last;
// Shift+F4 goes back the same way and beeps before the first. Every mode,
// the case box off as well as on, a Shift_JIS and a UTF-8 file alike.
TEST_F(MatchSteps, F4AndShiftF4StepThroughTheListInEveryModeAndEncoding)
{
    const QStringList lines = {
        QStringLiteral("ログ開始"),           QStringLiteral("警告: disk 90%"),
        QStringLiteral("エラー: Error in disk"), QStringLiteral("情報: ok"),
        QStringLiteral("エラー: error again ERROR"), QStringLiteral("終了"),
    };
    const struct {
        const char* mode;
        const char* text;
        bool matchCase;
        std::vector<std::pair<int, const char*>> matches;  // line, the text selected
    } cases[] = {
        {"テキスト", "error", false, {{2, "Error"}, {4, "error"}}},
        {"正規表現", "エラー: [Ee]rror", true, {{2, "エラー: Error"}, {4, "エラー: error"}}},
        {"PCRE2", "(?i)error|警告", true, {{1, "警告"}, {2, "Error"}, {4, "error"}}},
    };
    for (const Encoding enc : {Encoding::Cp932, Encoding::Utf8}) {
        std::vector<std::string> file;
        for (const QString& line : lines)
            file.push_back(EncodeText(enc, line));
        Open(file);
        ASSERT_EQ(m_view->TextEncoding(), enc);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.mode) + (enc == Encoding::Utf8 ? " UTF-8" : " Shift_JIS"));
            ListWith(QString::fromUtf8(c.text), QString::fromUtf8(c.mode), c.matchCase);
            ASSERT_EQ(m_pane->Model()->rowCount(), static_cast<int>(c.matches.size()));
            std::vector<Selection> want;
            for (const auto& [line, what] : c.matches)
                want.push_back(Columns(enc, line, lines[line], QString::fromUtf8(what)));
            m_view->SetCaret(0, 0, 0, 0);
            m_nBeeps = 0;
            for (size_t i = 0; i < want.size(); ++i) {
                m_pane->StepToMatch(true);
                EXPECT_EQ(GetSelection(), want[i]);
                EXPECT_EQ(m_pane->List()->currentIndex().row(), static_cast<int>(i));
            }
            m_pane->StepToMatch(true);
            EXPECT_EQ(m_nBeeps, 1);
            EXPECT_EQ(GetSelection(), want.back());
            for (size_t i = want.size() - 1; i-- > 0;) {
                m_pane->StepToMatch(false);
                EXPECT_EQ(GetSelection(), want[i]);
            }
            m_pane->StepToMatch(false);
            EXPECT_EQ(m_nBeeps, 2);
            EXPECT_EQ(GetSelection(), want.front());
        }
    }
}

// The caret counts, not the list's row: from before a line's match F4
// takes that match, from after it the next line's; a far match lands a
// quarter page down; without a list, or with an empty one, F4 beeps.
TEST_F(MatchSteps, F4GoesFromTheCaretAndBeepsWithoutAList)
{
    Open(Numbered(3000, {{5, " hit one hit"}, {2500, " hit"}}));
    m_pane->StepToMatch(true);
    EXPECT_EQ(m_nBeeps, 1);
    List("hit");
    m_view->SetCaret(2, 5, 0, 0);
    m_pane->StepToMatch(true);
    EXPECT_EQ(GetSelection(), (Selection{5, 7, 5, 10}));
    m_view->SetCaret(11, 5, 0, 0);  // between the line's two
    m_pane->StepToMatch(true);
    EXPECT_EQ(GetSelection(), (Selection{2500, 10, 2500, 13}));
    EXPECT_EQ(m_view->m_nTopLine, 2500 - kRows / 4);
    m_view->SetCaret(0, 2500, 0, 0);
    m_pane->StepToMatch(false);
    EXPECT_EQ(GetSelection(), (Selection{5, 7, 5, 10}));
    List("nowhere");
    m_pane->StepToMatch(false);
    EXPECT_EQ(m_nBeeps, 2);
}

// With its box on, the list holds the bookmarked lines too, among the
// matches and once each; setting and clearing a bookmark adds and removes
// the lines listed for it alone, and F4 passes them by.
TEST_F(MatchSteps, BookmarkedLinesJoinTheMatchesAndFollowTheBookmarks)
{
    Open(Numbered(50, {{10, " hit"}, {30, " hit"}}));
    for (int line : {5, 10, 40})
        m_doc.ToggleBookmark(Line(line));
    TextField(m_pane.get())->setText(QStringLiteral("hit"));
    BookmarksBox(m_pane.get())->setChecked(true);
    Settle();
    EXPECT_EQ(Rows(), (std::vector<int>{5, 10, 30, 40}));
    m_view->SetCaret(0, 0, 0, 0);
    m_pane->StepToMatch(true);
    EXPECT_EQ(GetSelection(), (Selection{10, 8, 10, 11}));
    m_pane->StepToMatch(true);
    m_pane->StepToMatch(true);
    EXPECT_EQ(GetSelection(), (Selection{30, 8, 30, 11}));
    EXPECT_EQ(m_nBeeps, 1);

    ToggleBookmark(20);
    EXPECT_EQ(Rows(), (std::vector<int>{5, 10, 20, 30, 40}));
    ToggleBookmark(5);
    ToggleBookmark(10);  // a match stays
    EXPECT_EQ(Rows(), (std::vector<int>{10, 20, 30, 40}));
    m_pane->JumpToRow(1);
    EXPECT_EQ(GetSelection(), (Selection{20, 0, 20, 0}));
    BookmarksBox(m_pane.get())->setChecked(false);
    Settle();
    EXPECT_EQ(Rows(), (std::vector<int>{10, 30}));
    EXPECT_EQ(GetProfileInt(Settings::MatchListBookmarks), 0);
}

// Every text listed goes first in the history, with its kind and case, in
// the settings; Up and Down step through the texts from the field's own,
// which comes back past the newest; a text still being typed takes the place
// of its earlier pieces; Enter lists the field as typed, whatever an item reads.
TEST_F(MatchSteps, TheHistoryKeepsTheTextsListedAndStepsThroughThem)
{
    Open(Numbered(20, {{3, " Alpha"}, {7, " beta"}}));
    ListWith(QStringLiteral("Alpha"), QStringLiteral("テキスト"), true);
    ListWith(QStringLiteral("be.a"), QStringLiteral("PCRE2"), false);
    EXPECT_EQ(GetProfileString(Settings::MatchHistory), "pcre2 nocase be.a\ntext case Alpha");
    ASSERT_EQ(m_pane->HistoryBox()->count(), 2);
    EXPECT_EQ(m_pane->HistoryBox()->itemData(0, Qt::ToolTipRole).toString(),
              QStringLiteral("PCRE2, 大文字と小文字を区別しない"));

    m_nBeeps = 0;
    Press(Qt::Key_Up);  // the text just listed is passed by
    EXPECT_EQ(Field(), "Alpha");
    EXPECT_EQ(Mode(), "テキスト");
    EXPECT_TRUE(CaseBox(m_pane.get())->isChecked());
    Press(Qt::Key_Up);
    EXPECT_EQ(m_nBeeps, 1);
    Press(Qt::Key_Down);
    EXPECT_EQ(Field(), "be.a");
    EXPECT_EQ(Mode(), "PCRE2");
    EXPECT_FALSE(CaseBox(m_pane.get())->isChecked());
    Press(Qt::Key_Down);
    EXPECT_EQ(m_nBeeps, 2);

    // The field's own text comes back; a text stepped to is listed after the pause.
    TextField(m_pane.get())->clear();
    QTest::keyClicks(TextField(m_pane.get()), QStringLiteral("zz"));
    Press(Qt::Key_Up);
    EXPECT_EQ(Field(), "be.a");
    Press(Qt::Key_Down);
    EXPECT_EQ(Field(), "zz");
    Press(Qt::Key_Up);
    Press(Qt::Key_Up);
    ASSERT_TRUE(WaitUntil([&] { return Rows() == std::vector<int>{3}; }, 5000));
    EXPECT_EQ(Stored(), (std::vector<std::string>{"Alpha", "be.a"}));

    // Typed in pieces with pauses: one entry, the latest.
    TextField(m_pane.get())->clear();
    QTest::keyClicks(TextField(m_pane.get()), QStringLiteral("li"));
    ASSERT_TRUE(WaitUntil([&] { return Stored().front() == "li"; }, 5000));
    QTest::keyClicks(TextField(m_pane.get()), QStringLiteral("ne 1"));
    ASSERT_TRUE(WaitUntil([&] { return Stored().front() == "line 1"; }, 5000));
    EXPECT_EQ(Stored(), (std::vector<std::string>{"line 1", "Alpha", "be.a"}));

    // Enter with a text an item holds in other letters lists that text.
    TextField(m_pane.get())->setText(QStringLiteral("alpha"));
    {
        const QSignalBlocker quiet(CaseBox(m_pane.get()));
        CaseBox(m_pane.get())->setChecked(true);
    }
    Press(Qt::Key_Return);
    Settle();
    EXPECT_EQ(Field(), "alpha");
    EXPECT_TRUE(Rows().empty());

    // The drop-down holds what is stored when it opens; a choice lists it as it was listed.
    WriteProfileString(Settings::MatchHistory, "regex case l.ne 7\ntext nocase BETA");
    CHistoryBox* box = m_pane->HistoryBox();
    box->showPopup();
    ASSERT_EQ(box->count(), 2);
    box->view()->setCurrentIndex(box->model()->index(1, 0));
    QTest::keyClick(box->view(), Qt::Key_Return);
    Settle();
    EXPECT_EQ(Field(), "BETA");
    EXPECT_FALSE(CaseBox(m_pane.get())->isChecked());
    EXPECT_EQ(Rows(), (std::vector<int>{7}));
}

// The strip takes room beside the view's bar only while there is a list or
// a bookmark, stands beside the bar's trough, marks the rows where the
// listed lines and the bookmarks lie, and a click goes to the line.
TEST_F(MatchSteps, TheOverviewStripStandsBesideTheBarAndMarksWhereTheLinesLie)
{
    std::vector<std::pair<int, std::string>> hits;
    for (int line = 100; line < 200; ++line)
        hits.push_back({line, " hit"});
    hits.push_back({900, " hit"});
    Open(Numbered(1000, hits));
    COverviewStrip* strip = m_view->Overview();
    CRect before;
    m_view->GetClientRect(&before);
    EXPECT_FALSE(strip->isVisible());
    List("hit");
    QCoreApplication::processEvents();
    ASSERT_TRUE(strip->isVisible());
    CRect client;
    m_view->GetClientRect(&client);
    EXPECT_EQ(client.Width(), before.Width() - COverviewStrip::kWidth);

    // Beside the trough: from its top to its bottom, left of the bar.
    QScrollBar* bar = nullptr;
    for (QScrollBar* b : m_view->findChildren<QScrollBar*>())
        if (b->orientation() == Qt::Vertical)
            bar = b;
    ASSERT_TRUE(bar);
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.orientation = Qt::Vertical;
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.pageStep = bar->pageStep();
    opt.subControls = QStyle::SC_All;
    const QRect trough = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarGroove, bar);
    const QPoint top = strip->mapTo(m_view, QPoint(0, 0));
    EXPECT_EQ(top.y(), bar->mapTo(m_view, trough.topLeft()).y());
    EXPECT_EQ(top.y() + strip->height(), bar->mapTo(m_view, trough.bottomLeft()).y() + 1);
    EXPECT_EQ(top.x() + strip->width(), bar->mapTo(m_view, QPoint(0, 0)).x());

    ToggleBookmark(500);
    const QImage shown = strip->grab().toImage();
    const int h = strip->height();
    const int listed = 2, marked = strip->width() - 3;
    auto at = [&](int x, int line) { return shown.pixelColor(x, line * h / 1000); };
    for (int line : {100, 150, 199, 900}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(at(listed, line), OverviewListColor());
    }
    for (int line : {50, 300, 500, 700}) {
        SCOPED_TRACE(line);
        EXPECT_NE(at(listed, line), OverviewListColor());
    }
    EXPECT_EQ(at(marked, 500), OverviewBookmarkColor());
    EXPECT_NE(at(marked, 150), OverviewBookmarkColor());

    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(listed, 900 * h / 1000));
    EXPECT_EQ(GetSelection(), (Selection{900, 0, 900, 0}));

    // No list: the bookmark alone keeps it; without that it goes.
    List("");
    EXPECT_TRUE(strip->isVisible());
    ToggleBookmark(500);
    EXPECT_FALSE(strip->isVisible());
    EXPECT_TRUE(WaitUntil([&] {
        m_view->GetClientRect(&client);
        return client.Width() == before.Width();
    }, 2000));
}

}  // namespace
