// Bookmarks on the real document and view: the moves to them and their
// beeps, the gutter's menu, the mark in the gutter and the band without it
// on the surface's pixels, the copy of the bookmarked lines, and the
// bookmarks through the file growing, cut, replaced and opened again.
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/input/input_fixture.h"
#include "view/overview_strip.h"

namespace {

using Selection = InputTest::Selection;

// Lines "L0", "L1", ...: four bytes each below ten, CR LF included.
std::vector<std::string> Lines(int count)
{
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back("L" + std::to_string(i));
    return lines;
}

class Bookmarks : public InputTest {
protected:
    std::string Path() const { return m_xdg.Path().toStdString() + "/text.txt"; }
    // Sets or clears the bookmark of a row's line as Ctrl+F2 does, from a caret there.
    void Toggle(int row)
    {
        m_view->SetCaret(0, row, 0, 0);
        Command(ID_BOOKMARK_TOGGLE);
    }
    std::vector<int64_t> Marks(const CDoc& doc) const
    {
        return std::vector<int64_t>(doc.Bookmarks().begin(), doc.Bookmarks().end());
    }
    std::vector<int64_t> Marks() const { return Marks(m_doc); }
    // Another program's write to the end of the file.
    void Write(const std::string& text, const std::string& path = {})
    {
        const int fd = ::open((path.empty() ? Path() : path).c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(fd);
    }
    // The right button on the client at (x, row); the menu's item is chosen
    // when one opens. The item's text, or nothing when no menu opened.
    std::string RightClick(int x, int row)
    {
        auto text = std::make_shared<std::string>();
        QTimer::singleShot(0, [text] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            *text = menu->actions().front()->text().toStdString();
            menu->setActiveAction(menu->actions().front());
            QTest::keyClick(menu, Qt::Key_Return);
        });
        const QPoint at(x, row * m_view->m_nLineHeight + 2);
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, Client()->mapToGlobal(at));
        QApplication::sendEvent(Client(), &e);
        QCoreApplication::processEvents();
        return *text;
    }
    static QByteArray Clipboard()
    {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data ? data->data("text/plain;charset=Shift_JIS") : QByteArray();
    }
    QColor Pixel(int x, int row) const { return m_view->Surface().pixelColor(x, row * m_view->m_nLineHeight); }
};

// F2 and Shift+F2 from the caret, placed as a search places a match (a
// quarter page down when off the page), the caret and anchor at the line's
// start; past the last and the first bookmark they beep and nothing moves.
TEST_F(Bookmarks, MovesGoToTheNextAndPreviousAndBeepAtTheEnds)
{
    Open(Numbered(400));
    for (int row : {5, 50, 300})
        Toggle(row);
    m_view->SetCaret(3, 0, 0, 0);
    const struct {
        int id;
        int line, top, beeps;
    } steps[] = {
        {ID_BOOKMARK_NEXT, 5, 0, 0},    {ID_BOOKMARK_NEXT, 50, 50 - kRows / 4, 0},
        {ID_BOOKMARK_NEXT, 300, 300 - kRows / 4, 0}, {ID_BOOKMARK_NEXT, 300, 300 - kRows / 4, 1},
        {ID_BOOKMARK_PREV, 50, 50 - kRows / 4, 1},   {ID_BOOKMARK_PREV, 5, 0, 1},
        {ID_BOOKMARK_PREV, 5, 0, 2},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.line);
        Command(s.id);
        EXPECT_EQ(GetSelection(), (Selection{s.line, 0, s.line, 0}));
        EXPECT_EQ(m_view->m_nTopLine, s.top);
        EXPECT_EQ(m_nBeeps, s.beeps);
    }
    // Ctrl+F2 again clears; F2 passes the line by.
    Toggle(50);
    m_view->SetCaret(0, 5, 0, 0);
    Command(ID_BOOKMARK_NEXT);
    EXPECT_EQ(m_view->m_nCaretLine, 300);
    EXPECT_EQ(Marks(), (std::vector<int64_t>{5, 300}));
    // The keys leave a selection as it is; the place after the last line is no line.
    m_view->SetCaret(1, 10, 0, 0);
    m_view->SetCaret(2, 12, 1, 0);
    Command(ID_BOOKMARK_TOGGLE);
    EXPECT_EQ(GetSelection(), (Selection{10, 1, 12, 2}));
    EXPECT_EQ(Marks(), (std::vector<int64_t>{5, 12, 300}));
    const int beeps = m_nBeeps;
    m_view->SetCaret(0, m_doc.m_nLines, 0, 0);
    Command(ID_BOOKMARK_TOGGLE);
    EXPECT_EQ(m_nBeeps, beeps + 1);
    EXPECT_EQ(Marks(), (std::vector<int64_t>{5, 12, 300}));
}

// A bookmarked line's gutter cells, all its rows', stand on the bookmark
// colour; without the gutter a band at the window's left edge marks them,
// also under the selection's highlight and with the text scrolled right.
TEST_F(Bookmarks, TheGutterShowsTheMarkAndABandStandsInForAHiddenGutter)
{
    const std::string longLine(kMaxLineText * 2 + 100, 'x');  // three rows
    Open({"zero", "one", longLine, "three"});
    ASSERT_EQ(m_doc.m_nLines, 6);
    Toggle(0);
    Toggle(3);  // the long line's second row marks the line
    ASSERT_EQ(Marks(), (std::vector<int64_t>{0, 2}));
    const QColor mark = OverviewBookmarkColor(), window = GetSysColor(COLOR_WINDOW);
    const int right = m_view->m_nGutterWidth - 1;
    for (int row = 0; row < 6; ++row) {
        SCOPED_TRACE(row);
        const bool marked = row == 0 || (row >= 2 && row <= 4);
        EXPECT_EQ(Pixel(right, row), marked ? mark : window);
        EXPECT_EQ(Pixel(0, row), marked ? mark : window);
    }
    Command(ID_VIEW_LINENUMBER);
    ASSERT_EQ(m_view->m_nGutterWidth, 0);
    m_view->SetCaret(0, 0, 0, 0);
    m_view->SetCaret(0, 6, 1, 0);  // everything selected
    for (int row = 0; row < 6; ++row) {
        SCOPED_TRACE(row);
        const bool marked = row == 0 || (row >= 2 && row <= 4);
        for (int x : {0, 2})
            EXPECT_EQ(Pixel(x, row), marked ? mark : GetSysColor(COLOR_HIGHLIGHT));
        EXPECT_EQ(Pixel(3, row), GetSysColor(COLOR_HIGHLIGHT));
    }
    m_view->OnHScroll(SB_PAGERIGHT, 0);
    ASSERT_LT(m_view->m_nHOffset, 0);
    EXPECT_EQ(Pixel(0, 3), mark);
    EXPECT_EQ(Pixel(0, 1), GetSysColor(COLOR_WINDOW));  // "one" lies left of the window now
}

// The right button in the gutter offers the clicked line's bookmark (in the
// band's place without the gutter); in the text, or below the last line, no menu.
TEST_F(Bookmarks, TheGutterMenuSetsAndClearsTheBookmarkOfTheLineClicked)
{
    Open(Numbered(20));
    m_view->SetCaret(2, 7, 0, 0);
    EXPECT_EQ(RightClick(2, 3), "しおりを付ける(&B)");
    EXPECT_EQ(Marks(), (std::vector<int64_t>{3}));
    EXPECT_EQ(GetSelection(), (Selection{7, 2, 7, 2}));
    EXPECT_EQ(RightClick(2, 3), "しおりを外す(&B)");
    EXPECT_TRUE(Marks().empty());
    EXPECT_EQ(RightClick(m_view->m_nGutterWidth + 20, 4), "");
    EXPECT_EQ(RightClick(2, 25), "");
    EXPECT_TRUE(Marks().empty());
    Command(ID_VIEW_LINENUMBER);
    EXPECT_EQ(RightClick(1, 4), "しおりを付ける(&B)");
    EXPECT_EQ(Marks(), (std::vector<int64_t>{4}));
}

// The bookmarked lines copy whole, each with its line end as the file has
// it, the rows of a long line joined; a last line without its line end gets
// CR LF in a file of CR LF lines. The selection stays as it was.
TEST_F(Bookmarks, TheCopyTakesEachBookmarkedLineWhole)
{
    const std::string longLine(kMaxLineText + 10, 'y');
    const struct {
        const char* name;
        std::string file;
        std::vector<int> lines;
        std::string copied;
    } cases[] = {
        {"CR LF lines", "one\r\ntwo\r\nthree\r\nlast", {0, 2, 3}, "one\r\nthree\r\nlast\r\n"},
        {"lines one after another", "a\r\nb\r\nc\r\nd\r\n", {1, 2, 3}, "b\r\nc\r\nd\r\n"},
        {"mixed line ends", "one\ntwo\r\nlast", {0, 1, 2}, "one\ntwo\r\nlast"},
        {"a long line", "a\r\n" + longLine + "\r\nb\r\n", {1}, longLine + "\r\n"},
        {"a zero byte", std::string("a\0b\r\n", 5), {0}, "a\xff" "b\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenBytes(c.file);
        EXPECT_FALSE(Enabled(ID_BOOKMARK_COPY));
        for (int line : c.lines)
            m_doc.ToggleBookmark(Line(line));
        m_view->SetCaret(1, 0, 0, 0);
        QGuiApplication::clipboard()->clear();
        ASSERT_TRUE(Enabled(ID_BOOKMARK_COPY));
        Command(ID_BOOKMARK_COPY);
        EXPECT_EQ(Clipboard().toStdString(), c.copied);
        EXPECT_EQ(GetSelection(), (Selection{0, 1, 0, 1}));
        for (int line : c.lines)  // the next case's file takes this one's place
            m_doc.ToggleBookmark(Line(line));
    }
}

// Growing keeps the bookmarks; a cut drops those past it; another file under
// the name has its own (none); the file opened again brings its own back.
TEST_F(Bookmarks, TheyFollowTheFileAndComeBackWhenItIsOpenedAgain)
{
    Open(Lines(10));
    for (int row : {2, 8})
        Toggle(row);
    Write("L10\r\nL11\r\n");
    ASSERT_TRUE(WaitUntil([&] { return m_doc.m_nLines == 12; }, 5000));
    EXPECT_EQ(Marks(), (std::vector<int64_t>{2, 8}));
    Toggle(11);
    ASSERT_EQ(::truncate(Path().c_str(), 5 * 4), 0);  // lines L0 .. L4
    ASSERT_TRUE(WaitUntil([&] { return m_doc.m_nLines == 5; }, 5000));
    EXPECT_EQ(Marks(), (std::vector<int64_t>{2}));
    EXPECT_EQ(Pixel(0, 2), OverviewBookmarkColor());
    Toggle(4);
    m_doc.SaveBookmarks();
    {
        CDoc again;
        ASSERT_TRUE(again.OnOpenDocument(Path().c_str()));
        again.WaitForIndex();
        EXPECT_EQ(Marks(again), (std::vector<int64_t>{2, 4}));
    }
    // Rotated: the new file under the name has none, and stays without.
    ASSERT_EQ(::rename(Path().c_str(), (Path() + ".1").c_str()), 0);
    Write("new\r\n");
    ASSERT_TRUE(WaitUntil([&] { return m_doc.m_nLines == 1; }, 5000));
    EXPECT_TRUE(Marks().empty());
    CDoc again;
    ASSERT_TRUE(again.OnOpenDocument(Path().c_str()));
    EXPECT_TRUE(Marks(again).empty());
}

// A save that fails is told on the status line, once, and the bookmarks
// work on for the session.
TEST_F(Bookmarks, AFailedSaveIsToldOnTheStatusLine)
{
    const std::string state = m_xdg.Path().toStdString() + "/state";
    ASSERT_EQ(::mkdir(state.c_str(), 0700), 0);
    Write("", state + "/zabo");  // where the folder of the state files belongs
    Open(Lines(5));
    Toggle(1);
    m_doc.SaveBookmarks();
    EXPECT_EQ(Pane0().rfind("しおりを保存できません: " + state + "/zabo", 0), 0u) << Pane0();
    Toggle(3);
    m_bar->SetPaneText(0, QString());
    m_doc.SaveBookmarks();
    EXPECT_EQ(Pane0(), "");
    EXPECT_EQ(Marks(), (std::vector<int64_t>{1, 3}));
    EXPECT_TRUE(m_messages.boxes.empty());
}

}  // namespace
