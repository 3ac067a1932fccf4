// The find dialog: its initial text, its fixed options, the up and regular-
// expression boxes kept apart, its reports to the view, its closing during its
// own search, its keeping clear of a match and its position per running instance.
#include <QCheckBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

#include "res/resource.h"
#include "view/finddlg.h"
#include "platform/appstate.h"
#include "tests/search/vu_fixture.h"

namespace {

const std::string kA = "\x83\x41";  // ア
const char* const kUpNotice = "上方への検索では正規表現は使えません";

class FindDlgTest : public VuFixture {
protected:
    void TearDown() override
    {
        AfxSetInstance(0);
        VuFixture::TearDown();
    }

    CFindDlg* OpenDialog()
    {
        Command(ID_EDIT_FIND);
        return m_view->m_pFindDlg;
    }
    template <class T>
    T* Item(int id) { return qobject_cast<T*>(m_view->m_pFindDlg->GetDlgItem(id)); }
    void Key(QWidget* to, int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(to, &press);
    }
    void Close() { Key(Item<QLineEdit>(IDC_FIND_TEXT), Qt::Key_Escape); }
    std::vector<std::string> Notices()
    {
        std::vector<std::string> texts;
        for (const auto& box : m_messages.boxes)
            texts.push_back(box.text);
        m_messages.boxes.clear();
        return texts;
    }
};

TEST_F(FindDlgTest, StartsWithTheSelectionOnOneLineElseTheWordAtTheCaret)
{
    // "xx" and 100 double-byte characters: 127 bytes would cut the 63rd in two.
    std::string wide = "xx", cut = "xx";
    for (int i = 0; i < 100; ++i)
        wide += kA;
    for (int i = 0; i < 62; ++i)
        cut += kA;
    Open({"abc defghij klm", "   ", "foo bar", std::string(200, 'x'), wide});
    struct Case {
        const char* name;
        Selection selection;
        std::string text;
    } cases[] = {
        {"selection on one line", {0, 4, 0, 9}, "defgh"},
        {"selection made leftwards", {0, 9, 0, 4}, "defgh"},
        {"selection over two lines", {0, 4, 2, 1}, "foo"},
        {"no selection", {0, 1, 0, 1}, "abc"},
        {"caret after a word", {2, 7, 2, 7}, "bar"},
        {"line of blanks", {1, 1, 1, 1}, ""},
        {"cut to the find buffer", {3, 0, 3, 200}, std::string(127, 'x')},
        {"cut before a double-byte character", {4, 0, 4, 202}, cut},
    };
    for (const Case& c : cases) {
        SetSelection(c.selection.anchorLine, c.selection.anchorCol, c.selection.caretLine, c.selection.caretCol);
        CFindDlg* dlg = OpenDialog();
        ASSERT_TRUE(dlg) << c.name;
        EXPECT_EQ(dlg->FindText(), c.text) << c.name;
        EXPECT_EQ(Item<QPushButton>(IDOK)->isEnabled(), !c.text.empty()) << c.name;
        Close();
        EXPECT_EQ(m_view->m_pFindDlg, nullptr) << c.name;
    }
}

TEST_F(FindDlgTest, SecondCtrlFLeavesTheOpenDialogAsItIs)
{
    Open({"abc def"});
    CFindDlg* dlg = OpenDialog();
    SetSelection(0, 4, 0, 4);
    EXPECT_EQ(OpenDialog(), dlg);
    EXPECT_EQ(dlg->FindText(), "abc");
    EXPECT_EQ(dlg->windowTitle(), "検索");
    // The fixed options and the hidden help button.
    EXPECT_TRUE(Item<QCheckBox>(IDC_MATCH_CASE)->isChecked());
    EXPECT_FALSE(Item<QCheckBox>(IDC_MATCH_CASE)->isEnabled());
    EXPECT_FALSE(Item<QCheckBox>(IDC_WHOLE_WORD)->isChecked());
    EXPECT_FALSE(Item<QCheckBox>(IDC_WHOLE_WORD)->isEnabled());
    EXPECT_TRUE(Item<QPushButton>(IDC_FIND_HELP)->isHidden());
    EXPECT_FALSE(Item<QCheckBox>(IDC_REGEX)->isChecked());
    EXPECT_TRUE(Item<QRadioButton>(IDC_DOWN)->isChecked());
    // Find next only while there is a text.
    auto* edit = Item<QLineEdit>(IDC_FIND_TEXT);
    edit->clear();
    EXPECT_FALSE(Item<QPushButton>(IDOK)->isEnabled());
    edit->setText("d");
    EXPECT_TRUE(Item<QPushButton>(IDOK)->isEnabled());
}

TEST_F(FindDlgTest, UpAndRegularExpressionExcludeEachOther)
{
    Open({"abc"});
    OpenDialog();
    auto* regex = Item<QCheckBox>(IDC_REGEX);
    auto* up = Item<QRadioButton>(IDC_UP);
    auto* down = Item<QRadioButton>(IDC_DOWN);
    struct Step {
        const char* name;
        QAbstractButton* click;
        bool regexAfter, upAfter;
        std::vector<std::string> notices;
    } steps[] = {
        {"regex while down", regex, true, false, {}},
        {"up while regex", up, false, true, {kUpNotice}},
        {"up again", up, false, true, {}},
        {"regex while up", regex, true, false, {kUpNotice}},
        {"regex off while down", regex, false, false, {}},
        {"up, then regex off", up, false, true, {}},
        {"down", down, false, false, {}},
    };
    for (const Step& s : steps) {
        s.click->click();
        EXPECT_EQ(regex->isChecked(), s.regexAfter) << s.name;
        EXPECT_EQ(up->isChecked(), s.upAfter) << s.name;
        EXPECT_EQ(down->isChecked(), !s.upAfter) << s.name;
        EXPECT_EQ(Notices(), s.notices) << s.name;
    }
}

// A key press of the user reaches the options at once, so that the Enter
// right after it searches with them.
TEST_F(FindDlgTest, MnemonicsOfTheOptionsActAtOnce)
{
    Open({"abc"});
    CFindDlg* dlg = OpenDialog();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg));
    QTest::keyClick(dlg->windowHandle(), Qt::Key_R, Qt::AltModifier);
    EXPECT_TRUE(Item<QCheckBox>(IDC_REGEX)->isChecked());
    QTest::keyClick(dlg->windowHandle(), Qt::Key_U, Qt::AltModifier);
    EXPECT_TRUE(Item<QRadioButton>(IDC_UP)->isChecked());
    EXPECT_FALSE(Item<QCheckBox>(IDC_REGEX)->isChecked());
    EXPECT_EQ(Notices(), std::vector<std::string>{kUpNotice});
    QTest::keyClick(dlg->windowHandle(), Qt::Key_D, Qt::AltModifier);
    EXPECT_TRUE(Item<QRadioButton>(IDC_DOWN)->isChecked());
}

TEST_F(FindDlgTest, ReportsEachFindNextAndItsEnd)
{
    Open({"abc", "abc", "a.c"});
    CFindDlg* dlg = OpenDialog();
    auto* edit = Item<QLineEdit>(IDC_FIND_TEXT);
    edit->setText("a.c");
    Key(edit, Qt::Key_Return);  // pattern off: the text as it is
    EXPECT_EQ(GetSelection(), (Selection{2, 0, 2, 3}));
    EXPECT_EQ(m_view->m_strFind, "a.c");

    Item<QCheckBox>(IDC_REGEX)->click();
    SetSelection(0, 0, 0, 0);
    Item<QPushButton>(IDOK)->click();  // the pattern, forward
    EXPECT_EQ(GetSelection(), (Selection{0, 0, 0, 3}));
    EXPECT_EQ(m_view->m_strFind, "a.c");

    // Up clears the pattern box; the search is a plain backward one.
    Item<QRadioButton>(IDC_UP)->click();
    Notices();
    edit->setText("abc");
    SetSelection(2, 0, 2, 0);
    Item<QPushButton>(IDOK)->click();
    EXPECT_EQ(GetSelection(), (Selection{1, 0, 1, 3}));
    EXPECT_EQ(m_view->m_strFind, "abc");
    EXPECT_EQ(m_view->m_bRegex, 0);

    EXPECT_EQ(m_view->m_pFindDlg, dlg);
    Item<QPushButton>(IDCANCEL)->click();
    EXPECT_EQ(m_view->m_pFindDlg, nullptr);
    EXPECT_NE(OpenDialog(), nullptr);  // Ctrl+F opens a new one
    dlg = m_view->m_pFindDlg;
    dlg->close();  // the window's close box
    EXPECT_EQ(m_view->m_pFindDlg, nullptr);
}

// Escape at a progress point of a search that the dialog's find next started:
// the dialog closes at once, and the search runs on in the handler.
TEST_F(FindDlgTest, ClosedDuringItsOwnSearchGoesOnlyAfterTheHandler)
{
    Open(Long(9000, {{8500, " MARK"}}));
    QPointer<CFindDlg> dlg = OpenDialog();
    auto* edit = Item<QLineEdit>(IDC_FIND_TEXT);
    edit->setText("MARK");
    bool shownAfterEscape = true, keptAfterEscape = false;
    AtProgress(Points(true).at(0), [&] {
        Close();
        shownAfterEscape = dlg && dlg->isVisible();
        PumpMessages(1);  // as the search's next progress point does
        keptAfterEscape = !dlg.isNull();
    });
    Key(edit, Qt::Key_Return);
    EXPECT_FALSE(shownAfterEscape);
    EXPECT_TRUE(keptAfterEscape);
    EXPECT_EQ(m_view->m_pFindDlg, nullptr);
    EXPECT_EQ(GetSelection(), (Selection{8500, 401, 8500, 405}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dlg.isNull());
}

// The dialog moves off the row of a match it covers: below it, or above it
// where the screen has no room below; a match it leaves clear keeps it in place.
TEST_F(FindDlgTest, MovesOffTheMatchItCovers)
{
    Open(Numbered(200, {{38, " NEAR"}, {100, " FAR"}}));
    QWidget* client = m_view->ClientWidget();
    enum Where { Below, Above, Stays };
    struct Case {
        const char* name;
        bool viewAtScreenFoot;
        const char* find;
        int dialogTop;  // in rows of the view from its top; -1: where the dialog opens
        int dialogLeft;  // pixels right of the view's right edge, or 0: where it opens
        Where expect;
    } cases[] = {
        {"where it opens, over the row a quarter page down", false, "FAR", -1, 0, Below},
        {"over a row at the foot of the screen", true, "NEAR", 36, 0, Above},
        {"beside the view", false, "NEAR", 36, 10, Stays},
    };
    const int screenFoot = QGuiApplication::primaryScreen()->availableGeometry().bottom();
    for (const Case& c : cases) {
        m_main->move(0, 0);
        if (c.viewAtScreenFoot)
            m_main->move(0, screenFoot - client->mapToGlobal(QPoint(0, client->height())).y());
        m_view->GotoLine(0);
        CFindDlg* dlg = OpenDialog();
        const QPoint origin = client->mapToGlobal(QPoint(0, 0));
        if (c.dialogTop >= 0)
            dlg->move(c.dialogLeft ? origin.x() + client->width() + c.dialogLeft : dlg->frameGeometry().left(),
                      origin.y() + c.dialogTop * m_view->m_nLineHeight);
        const QRect before = dlg->frameGeometry();
        m_view->OnFindReplace(FR_FINDNEXT | FR_DOWN, c.find, 0);
        const int rowY = (m_view->m_nCaretLine - m_view->m_nTopLine) * m_view->m_nLineHeight;
        const QRect row(client->mapToGlobal(QPoint(0, rowY)), QSize(client->width(), m_view->m_nLineHeight));
        const QRect after = dlg->frameGeometry();
        EXPECT_FALSE(after.intersects(row)) << c.name;
        if (c.expect == Stays) {
            EXPECT_EQ(after, before) << c.name;
        } else {
            EXPECT_TRUE(before.intersects(row)) << c.name;
            EXPECT_EQ(after.left(), before.left()) << c.name;
            EXPECT_EQ(c.expect == Below ? after.top() : after.bottom(),
                      c.expect == Below ? row.bottom() + 1 : row.top() - 1) << c.name;
        }
        Close();
    }
}

TEST_F(FindDlgTest, KeepsItsPositionPerRunningInstance)
{
    Open({"abc"});
    const QPoint where[] = {{0, 0}, {40, 50}, {120, 90}};
    for (int instance : {1, 2}) {
        AfxSetInstance(instance);
        CFindDlg* dlg = OpenDialog();
        dlg->move(where[instance]);
        Close();
    }
    EXPECT_FALSE(GetProfileString("WindowPlacement", "Find1").empty());
    EXPECT_FALSE(GetProfileString("WindowPlacement", "Find2").empty());
    for (int instance : {2, 1}) {
        AfxSetInstance(instance);
        EXPECT_EQ(OpenDialog()->frameGeometry().topLeft(), where[instance]) << instance;
        Close();
    }
    // A dialog still open when its view goes saves its position too.
    AfxSetInstance(3);
    OpenDialog()->move(where[1]);
    CloseWindow();
    EXPECT_FALSE(GetProfileString("WindowPlacement", "Find3").empty());
}

}  // namespace
