// The gutter, font and jump commands, with their dialogs driven as a user would.
#include <QApplication>
#include <QFontInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <functional>

#include "tests/input/input_fixture.h"
#include "res/resource.h"
#include "platform/dialog.h"
#include "view/jumpdlg.h"

namespace {

// Shown for text that ReadDialogInt cannot read as a number, while kRangeMessage answers a number
// that was read but lies outside the bounds, such as -1 or 10000001.
const char* const kIntegerMessage = "整数を入力してください。";
const char* const kRangeMessage = "0 から 10000000 迄の整数を入力してください。";

class Commands : public InputTest {
protected:
    // Once the window system has answered, the keys go to the view again.
    bool FocusBackOnTheView()
    {
        // The focus may come back only through events still queued when the dialog has closed, so
        // they are handled before the focus is looked at.
        QCoreApplication::processEvents();
        return QApplication::focusWidget() == Client();
    }
    // Types text into the jump dialog and presses OK: the box it shows says
    // message (null: none). Whether the dialog stayed open.
    bool Jump(const QString& text, const char* message)
    {
        // Boxes from an earlier jump must go first, or the count and the text checked below would
        // not belong to this one.
        m_messages.boxes.clear();
        bool stayedOpen = false;
        // Queued before the command because the dialog's modal loop holds up the call to Command;
        // the action runs inside that loop, so the locals it captures by reference are still
        // alive.
        OnModal([&](CDialog* dlg) {
            Type(dlg, IDC_JUMP_LINE, text);
            Click(dlg, IDOK);
            // Read here, inside the action, since OnModal rejects a dialog left open as soon as
            // the action returns.
            stayedOpen = dlg->isVisible();
        });
        Command(ID_JUMP);
        EXPECT_EQ(m_messages.boxes.size(), message ? 1u : 0u);
        if (message && !m_messages.boxes.empty()) {
            EXPECT_EQ(m_messages.boxes[0].text, message);
        }
        return stayedOpen;
    }
    // Any pixel in x0 .. x1 of the first row that is not the window colour.
    bool Ink(int x0, int x1) const
    {
        // x1 itself is not looked at, and one differing pixel is enough.
        for (int x = x0; x < x1; ++x)
            for (int y = 0; y < m_view->m_nLineHeight; ++y)
                if (m_view->Surface().pixelColor(x, y) != GetSysColor(COLOR_WINDOW))
                    return true;
        return false;
    }
};

}  // namespace

TEST_F(Commands, GutterToggleRedrawsAtOffsetZeroWithItsCheckMark)
{
    Open(Numbered(50));
    // The gutter is as wide as seven digits and a colon in the view's font.
    const int g = Advance(m_view->m_font.GetQFont(), "0000000:");
    const int text = Advance(m_view->m_font.GetQFont(), "line 0");
    // Without the gutter the text starts at x = 0, so it must end before the strip from text + 2
    // to g - 2; otherwise its own ink would pass for a line number.
    ASSERT_LT(text + 4, g);
    EXPECT_EQ(State(ID_VIEW_LINENUMBER).m_nCheck, 1);
    EXPECT_TRUE(State(ID_VIEW_LINENUMBER).m_bEnabled);
    EXPECT_TRUE(Ink(text + 2, g - 2));  // the number's last digits

    // The gutter starts out shown, so the first toggle hides it and the second brings it back.
    for (int shown : {0, 1}) {
        SCOPED_TRACE(shown);
        // Scrolling right is asked for before each toggle, so any offset it leaves has to be
        // undone by the command for the zero checks below to hold.
        m_view->OnHScroll(SB_PAGERIGHT, 0);
        Command(ID_VIEW_LINENUMBER);
        EXPECT_EQ(m_view->m_bLineNumber, shown);
        EXPECT_EQ(State(ID_VIEW_LINENUMBER).m_nCheck, shown);
        EXPECT_EQ(m_view->m_nGutterWidth, shown ? g : 0);
        EXPECT_EQ(m_view->m_nHOffset, 0);
        EXPECT_EQ(m_view->GetScrollPos(SB_HORZ), 0);
        EXPECT_EQ(m_view->GetCaretPos().x, shown ? g : 0);
        EXPECT_EQ(Ink(text + 2, g - 2), shown == 1);
    }
}

TEST_F(Commands, JumpReadsTheLineNumberAsTheFrameworkDoes)
{
    // The lines are numbered 0 to 499, so 499 is the last valid target and 500 is already past the
    // end.
    Open(Numbered(500));
    struct Case {
        const char* text;
        const char* message;  // null: accepted
        int top;
    } const cases[] = {
        {" 42 ", nullptr, 42},       {"\t7\t", nullptr, 7},         {"0", nullptr, 0},
        {"12a", kIntegerMessage, 5}, {"0x10", kIntegerMessage, 5},  {"", kIntegerMessage, 5},
        {"-1", kRangeMessage, 5},    {"499", nullptr, 499},          {"5", nullptr, 5},
        // Past the last line: the last line.
        {"500", nullptr, 499},       {"10000000", nullptr, 499},     {"10000001", kRangeMessage, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        m_view->GotoLine(5);
        m_view->SetCaret(2, 9, 0, 0);
        // A refused entry keeps the dialog open for another try; an accepted one closes it.
        EXPECT_EQ(Jump(QString::fromUtf8(c.text), c.message), c.message != nullptr);
        EXPECT_EQ(m_view->m_nTopLine, c.top);
        // The jump to the top line already shown moves nothing, not even the caret.
        EXPECT_EQ(m_view->m_nCaretLine, c.top == 5 ? 9 : c.top);
        EXPECT_TRUE(FocusBackOnTheView());
    }
}

// A file of more lines than the dialog usually takes: every line is reached.
TEST_F(Commands, JumpReachesEveryLineOfAFileBeyondTheUsualBound)
{
    // The last line is number kJumpLineLimit + 1, one beyond the usual bound. The dialog's upper
    // bound grows to that number, as the expected message shows.
    const int lines = kJumpLineLimit + 2;
    // Bare line feeds keep every line at a single byte, so the file stays near 10 MB.
    OpenBytes(std::string(lines, '\n'));
    ASSERT_EQ(m_doc.CountLines(), lines);
    struct Case {
        int number;
        const char* message;  // null: accepted
        int top;
    } const cases[] = {
        {lines - 1, nullptr, lines - 1},
        {lines, "0 から 10000001 迄の整数を入力してください。", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        m_view->GotoLine(0);
        Jump(QString::number(c.number), c.message);
        EXPECT_EQ(m_view->m_nTopLine, c.top);
    }
}

TEST_F(Commands, JumpDialogOpensWithZeroSelectedAndCancelLeavesTheView)
{
    Open(Numbered(50));
    // A top line other than 0 shows that the field's initial 0 is not taken from the view's
    // position.
    m_view->GotoLine(3);
    OnModal([](CDialog* dlg) {
        EXPECT_EQ(dlg->windowTitle(), "ｼﾞｬﾝﾌﾟ");
        EXPECT_EQ(Edit(dlg, IDC_JUMP_LINE)->text(), "0");
        EXPECT_EQ(Edit(dlg, IDC_JUMP_LINE)->selectedText(), "0");
        EXPECT_EQ(dlg->focusWidget(), Edit(dlg, IDC_JUMP_LINE));
        EXPECT_EQ(dlg->GetDlgItemText(IDOK), "OK");
        EXPECT_EQ(dlg->GetDlgItemText(IDCANCEL), "ｷｬﾝｾﾙ");
        Click(dlg, IDCANCEL);
    });
    Command(ID_JUMP);
    EXPECT_EQ(m_view->m_nTopLine, 3);
    EXPECT_TRUE(FocusBackOnTheView());
}

TEST_F(Commands, FontChoiceRemakesTheFontAndWritesTheSettings)
{
    Open(Numbered(50));
    OnModal([](CDialog* dlg) {
        EXPECT_EQ(dlg->windowTitle(), "フォントの指定");
        EXPECT_EQ(dlg->GetDlgItemText(1088), "ﾌｫﾝﾄ名(&F):");
        EXPECT_EQ(dlg->GetDlgItemText(1090), "ｻｲｽﾞ(&S):");
        EXPECT_EQ(dlg->GetDlgItemText(1073), "サンプル");
        EXPECT_EQ(dlg->GetDlgItemText(IDCANCEL), "ｷｬﾝｾﾙ");
        EXPECT_EQ(Edit(dlg, 1136)->text(), kTestFace);  // the current font is the first choice
        EXPECT_EQ(Edit(dlg, 1138)->text(), "10");
        EXPECT_FALSE(dlg->GetDlgItemText(1093).isEmpty());

        // OK follows the fields as they are typed: an unknown face or a size that is no number
        // disables it, and it must be enabled again before the click.
        Type(dlg, 1136, "No Such Face");
        EXPECT_FALSE(dlg->GetDlgItem(IDOK)->isEnabled());
        Type(dlg, 1136, "dejavu sans");
        Type(dlg, 1138, "x");
        EXPECT_FALSE(dlg->GetDlgItem(IDOK)->isEnabled());
        Type(dlg, 1138, "12");
        ASSERT_TRUE(dlg->GetDlgItem(IDOK)->isEnabled());
        Click(dlg, IDOK);
    });
    Command(ID_VIEW_FONT);
    // The name typed in lower case is stored in the font's own spelling.
    EXPECT_EQ(GetProfileString(Settings::FaceName), "DejaVu Sans");
    // The setting holds tenths of a point, so 12 becomes 120.
    EXPECT_EQ(GetProfileInt(Settings::PointSize), 120);
    const QFont& font = m_view->m_font.GetQFont();
    EXPECT_EQ(QFontInfo(font).family(), "DejaVu Sans");
    EXPECT_EQ(font.weight(), QFont::Normal);
    const int dpi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
    // 720 tenths of a point make an inch: at 96 dpi, 96 * 120 / 720 gives 16 pixels.
    EXPECT_EQ(font.pixelSize(), dpi * 120 / 720);
    EXPECT_EQ(m_view->m_nLineHeight, RowHeight(font));
    EXPECT_EQ(m_view->m_nGutterWidth, Advance(font, "0000000:"));
    EXPECT_TRUE(FocusBackOnTheView());
    EXPECT_TRUE(m_messages.boxes.empty());
}

TEST_F(Commands, FontDialogCancelledChangesNothing)
{
    Open(Numbered(50));
    const long rows = m_view->m_nRowsDrawn;
    const int height = m_view->m_nLineHeight;
    OnModal([](CDialog* dlg) {
        // A valid new size is typed first, so that cancelling has a change to discard.
        Type(dlg, 1138, "20");
        Click(dlg, IDCANCEL);
    });
    Command(ID_VIEW_FONT);
    // An unchanged count of drawn rows means that cancelling did not even repaint the view.
    EXPECT_EQ(m_view->m_nRowsDrawn, rows);
    EXPECT_EQ(m_view->m_nLineHeight, height);
    EXPECT_EQ(GetProfileInt(Settings::PointSize), 100);
}

TEST(DialogInt, FrameworkReadingRule)
{
    struct Case {
        const char* text;
        bool ok;
        int value;
    } const cases[] = {
        {"42", true, 42},
        {" \t42\t ", true, 42},
        {"+7", true, 7},
        {"-15", true, -15},
        {"0", true, 0},
        {"  00", true, 0},
        {"-0", false, 0},  // a zero counts only from a leading digit 0
        {"", false, 0},
        {"  ", false, 0},
        {"-", false, 0},
        {"12a", false, 0},
        {"0x10", false, 0},
        {"4 2", false, 0},
        {"- 5", false, 0},
        {"１２", false, 0},  // full-width digits are not the framework's
        {"99999999999", true, 2147483647},
        {"-99999999999", true, -2147483647 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int value = 0;
        // A number too large for an int still counts as read and is held at the nearest limit, so
        // 99999999999 gives 2147483647; bounds are for the caller to check.
        EXPECT_EQ(ReadDialogInt(QString::fromUtf8(c.text), &value), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
    // Only the first 31 characters are read.
    const QString padded = "1" + QString(30, u' ');
    int value = 0;
    // The 1 and 30 spaces fill the 31 characters, so the x in place 32 is never seen.
    EXPECT_TRUE(ReadDialogInt(padded + "x", &value));
    EXPECT_EQ(value, 1);
    // One space fewer moves the x to place 31, where it is read and spoils the number.
    EXPECT_FALSE(ReadDialogInt(padded.left(30) + "x", &value));
}
