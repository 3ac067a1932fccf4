// Command routing and delivery, the main window's stored position, its
// status-line prompts and tooltips, and exit all as the receiver sees it.
#include <unistd.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSplitter>
#include <QStyleOptionMenuItem>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <fstream>
#include <functional>
#include <QMenu>
#include <QSet>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

#include "app/mainfrm.h"
#include "document/doc.h"
#include "tests/app/shell_fixture.h"
#include "tests/matchlist/pane_parts.h"
#include "tests/support/file_contents.h"
#include "platform/statusbar.h"
#include "view/history_box.h"
#include "view/match_list_view.h"
#include "view/match_model.h"
#include "view/match_pane.h"
#include "view/screen_host.h"
#include "view/vu.h"

namespace {

// Gives a case one of two shells, made at most once: PlainFrame, whose CommandView counts what
// reaches it, or MainFrame, with the real document, frame and view for behaviour that needs them.
class FrameTest : public ShellTest {
protected:
    // The view holds the given command but leaves m_bEnabled false, so a case begins with a
    // command that has a target and is disabled.
    CFrameWnd* PlainFrame(int command)
    {
        PlainTemplate()->OpenDocumentFile(nullptr, false);
        auto* view = static_cast<CommandView*>(m_app.m_pMainWnd->GetActiveView());
        view->m_nCommand = command;
        return m_app.m_pMainWnd;
    }
    // Usable only after PlainFrame: the cast is unchecked, and the view that MainFrame makes is a
    // CVu.
    CommandView* View() const { return static_cast<CommandView*>(m_app.m_pMainWnd->GetActiveView()); }

    // The real document, main frame and view, created as start-up does; the
    // document's host is the screen's when onScreen is set.
    CMainFrame* MainFrame(bool onScreen = false)
    {
        auto* tpl = new CSingleDocTemplate(
            IDR_MAINFRAME, [onScreen] { return onScreen ? new CDoc(ScreenHost()) : new CDoc; },
            [] { return new CMainFrame; },
            [](QWidget* parent) -> CView* {
                // OnCreate runs right after construction, so the frame receives a view that is
                // already set up.
                auto* view = new CVu(parent);
                view->OnCreate();
                return view;
            });
        m_app.AddDocTemplate(tpl);
        // Opening without a path yields an empty document; the main window pointer is read only
        // after this call.
        tpl->OpenDocumentFile(nullptr);
        return static_cast<CMainFrame*>(m_app.m_pMainWnd);
    }
    // Lists the lines that hold text in the match pane, and waits for the listing.
    static void ListMatches(CMatchPane* pane, const char* text)
    {
        // The pane is opened and its field filled before the listing starts, as the listing works
        // from the field's text.
        pane->Open();
        TextField(pane)->setText(text);
        pane->StartListing();
        // Events are handled in turns of up to 10 ms while the listing runs. After 20 seconds the
        // wait ends without a failure of its own, so callers check the row count afterwards.
        QElapsedTimer waited;
        waited.start();
        while (pane->IsListing() && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
};

TEST_F(FrameTest, DisabledCommandIsNeverDelivered)
{
    // With the view's command disabled, OnCommand answers false although a target was found.
    CFrameWnd* frame = PlainFrame(ID_JUMP);
    EXPECT_FALSE(frame->OnCommand(ID_JUMP));
    EXPECT_EQ(View()->m_nDelivered, 0);

    View()->m_bEnabled = true;
    // The idle pass carries the view's state over to the action. Qt ignores trigger() on a
    // disabled action, so without this pass the triggers below would show nothing about delivery.
    frame->OnIdleUpdateCmdUI();
    QAction* jump = frame->GetCommandAction(ID_JUMP);
    ASSERT_TRUE(jump->isEnabled());
    // The state changed after the last idle pass: the key must still not reach it.
    View()->m_bEnabled = false;
    jump->trigger();
    EXPECT_EQ(View()->m_nDelivered, 0);
    View()->m_bEnabled = true;
    // The action is still enabled from the one idle pass; only the view's flag has changed, so
    // delivery must ask the view again at each trigger.
    jump->trigger();
    EXPECT_EQ(View()->m_nDelivered, 1);

    // A command no target holds (undo, next pane) is disabled.
    EXPECT_FALSE(frame->GetCommandAction(ID_EDIT_UNDO)->isEnabled());
    // Here no target claims the command at all, and the answer is false just as for a disabled
    // one.
    EXPECT_FALSE(frame->OnCommand(ID_NEXT_PANE));
}

TEST_F(FrameTest, KeyOfADisabledCommandNeverReachesTheView)
{
    PlainFrame(ID_JUMP);
    QWidget* client = View()->ClientWidget();
    // Ctrl+G is the key of ID_JUMP. sendEvent hands it straight to the client widget, past Qt's
    // shortcut matching, so it is held back on the way into the view.
    QKeyEvent jumpKey(QEvent::KeyPress, Qt::Key_G, Qt::ControlModifier);
    QCoreApplication::sendEvent(client, &jumpKey);
    EXPECT_EQ(View()->m_nKeys, 0);
    EXPECT_EQ(View()->m_nDelivered, 0);
    // The same key without Ctrl is counted, which shows that the zero above is not due to a client
    // that receives no keys.
    QKeyEvent plainKey(QEvent::KeyPress, Qt::Key_G, Qt::NoModifier);
    QCoreApplication::sendEvent(client, &plainKey);
    EXPECT_EQ(View()->m_nKeys, 1);
}

// A key with priority reaches its command from a dialog's text field, which
// would take it for Cut, while the command is enabled, even before an idle
// pass has enabled its action; while the command is disabled the field keeps it.
TEST_F(FrameTest, KeyWithPriorityBeatsTheFocusedFieldWhileItsCommandIsEnabled)
{
    CFrameWnd* frame = PlainFrame(ID_SEARCH_ABORT);
    frame->GiveKeysPriority(ID_SEARCH_ABORT);
    frame->show();
    QDialog dlg(View());
    auto* field = new QLineEdit(&dlg);
    dlg.show();
    // Keys sent to a window reach the focused field only once the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    field->setFocus();
    // The field is filled and selected anew in each round. Disabled, Ctrl+X cuts it to an empty
    // text and delivers nothing; enabled, one delivery is counted and the text stays.
    for (bool enabled : {false, true}) {
        View()->m_bEnabled = enabled;
        View()->m_nDelivered = 0;
        field->setText("text");
        field->selectAll();
        // Sent to the window rather than to the field, so that shortcuts get their turn as with a
        // typed key. No idle pass is asked for after the flag changes.
        QTest::keyClick(dlg.windowHandle(), Qt::Key_X, Qt::ControlModifier);
        EXPECT_EQ(View()->m_nDelivered, enabled ? 1 : 0) << enabled;
        EXPECT_EQ(field->text(), enabled ? "text" : "") << enabled;
    }
}

TEST_F(FrameTest, ViewComesFirstThenTheApplication)
{
    // The view claims the beep command, so the application never sees it.
    CFrameWnd* frame = PlainFrame(ID_BEEP);
    View()->m_bEnabled = true;
    EXPECT_TRUE(frame->OnCommand(ID_BEEP));
    EXPECT_EQ(View()->m_nDelivered, 1);
    EXPECT_EQ(g_bBeep, 0);

    // With 0 the view no longer claims the command, so routing goes on to the application, which
    // turns g_bBeep from 0 to 1.
    View()->m_nCommand = 0;
    EXPECT_TRUE(frame->OnCommand(ID_BEEP));
    EXPECT_EQ(g_bBeep, 1);
    // The check mark, like the enabled state, reaches the action by the idle pass.
    frame->OnIdleUpdateCmdUI();
    EXPECT_TRUE(frame->GetCommandAction(ID_BEEP)->isChecked());
}

TEST(WindowPos, OnlyFourIntegersCount)
{
    struct Case {
        const char* text;
        bool applied;
        int x, y, cx, cy;
    };
    // Text after the fourth number is ignored and negative values count. Three numbers are too
    // few, and 99999999999 does not fit an int, so both texts are refused whole.
    const Case cases[] = {
        {"10 20 300", false, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0},
        {"-4 -4 1032 776", true, -4, -4, 1032, 776},
        {"100 50 640 480 trailing", true, 100, 50, 640, 480},
        {"1 2 3 x", false, 0, 0, 0, 0},
        {"1 2 3 99999999999", false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CREATESTRUCT cs;
        EXPECT_EQ(ParseWindowPos(c.text, cs), c.applied) << c.text;
        if (c.applied) {
            EXPECT_EQ(cs.x, c.x);
            EXPECT_EQ(cs.y, c.y);
            EXPECT_EQ(cs.cx, c.cx);
            EXPECT_EQ(cs.cy, c.cy);
        } else {
            // Numbers read before the failure must not remain: after "1 2 3 x", x is the default
            // and not 1.
            EXPECT_EQ(cs.x, CW_USEDEFAULT) << c.text;
            EXPECT_EQ(cs.cx, CW_USEDEFAULT) << c.text;
        }
    }
}

TEST_F(FrameTest, EachInstanceRestoresItsOwnPositionUnlessPositionsAreForgotten)
{
    WriteProfileString("WindowPos", "Instance2", "100 50 640 480");
    struct Case {
        int instance, forget;
        bool applied;
    };
    // The instance number picks the entry: 0 has none stored, 2 has one, and m_bForget makes the
    // same entry count for nothing.
    for (Case c : {Case{0, 0, false}, Case{2, 0, true}, Case{2, 1, false}}) {
        m_app.m_nInstance = c.instance;
        m_app.m_bForget = c.forget;
        CMainFrame frame;
        CREATESTRUCT cs;
        // Called directly on a frame that is never shown, so only the choice of the rectangle is
        // looked at.
        frame.PreCreateWindow(cs);
        EXPECT_EQ(cs.x == 100 && cs.y == 50 && cs.cx == 640 && cs.cy == 480, c.applied)
            << "instance " << c.instance << " forget " << c.forget;
    }
}

TEST_F(FrameTest, MainWindowOpensAtTheStoredRectangleAndStoresItAgain)
{
    WriteProfileString("WindowPos", "Instance0", "-4 -4 1032 776");
    CMainFrame* frame = MainFrame();
    ASSERT_NE(frame, nullptr);
    CRect rc = frame->GetWindowRect();
    EXPECT_EQ(rc.left, -4);
    EXPECT_EQ(rc.top, -4);
    EXPECT_EQ(rc.Width(), 1032);
    EXPECT_EQ(rc.Height(), 776);
    EXPECT_EQ(frame->windowTitle(), "Zabo - zabo");

    // Only the position changes, so the stored text must join the new 30 40 with the old size 1032
    // 776.
    frame->move(30, 40);
    frame->findChild<QToolBar*>()->hide();
    // Closing is what writes the settings read back below. The default of -1 tells an entry that
    // was never written from a stored 0.
    frame->close();
    EXPECT_EQ(GetProfileString("WindowPos", "Instance0"), "30 40 1032 776");
    EXPECT_FALSE(GetProfileString("ToolBar", "State").empty());
    EXPECT_EQ(GetProfileInt("ToolBar", "StatusBar", -1), 1);
}

TEST_F(FrameTest, PromptsInPaneZeroAndTooltipsFromTheCommandStrings)
{
    CMainFrame* frame = MainFrame();
    CStatusBar* bar = frame->m_wndStatusBar;
    EXPECT_EQ(bar->GetPaneText(0), "ﾚﾃﾞｨ");

    QMenu* file = frame->menuBar()->actions().first()->menu();
    // The menu's signals are emitted by hand, as no pointer moves here: hovered brings the prompt,
    // and aboutToHide gives the pane its idle text back.
    emit file->hovered(frame->GetCommandAction(ID_FILE_OPEN));
    EXPECT_EQ(bar->GetPaneText(0), "既存のﾌｧｲﾙを開く");
    emit file->aboutToHide();
    EXPECT_EQ(bar->GetPaneText(0), "ﾚﾃﾞｨ");

    QAction* copy = frame->GetCommandAction(ID_EDIT_COPY);
    EXPECT_EQ(copy->toolTip(), "ｺﾋﾟ-");
    // The toolbar makes a widget of its own for the action, and it is this widget that sees the
    // pointer enter and leave.
    QWidget* button = frame->m_wndToolBar->widgetForAction(copy);
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    QCoreApplication::sendEvent(button, &enter);
    EXPECT_EQ(bar->GetPaneText(0), "選択範囲をｺﾋﾟｰしてｸﾘｯﾌﾟﾎﾞｰﾄﾞに保存");
    QCoreApplication::sendEvent(button, &leave);
    EXPECT_EQ(bar->GetPaneText(0), "ﾚﾃﾞｨ");
}

// However the readme is reached (its command, the recent-file list, a path
// from the command line, the open dialog or a drop, or a link to it), it is
// shown and never written.
TEST_F(FrameTest, ReadmeIsShownButNeverAppendedTo)
{
    // Both the command and the check against appending rely on this path, so it is set before
    // anything is opened.
    m_app.m_strReadme = PathOf("readme.txt");
    std::ofstream(m_app.m_strReadme) << "readme\r\n";
    const std::string link = PathOf("link.txt"), other = PathOf("other.log");
    ASSERT_EQ(symlink(m_app.m_strReadme.c_str(), link.c_str()), 0);
    std::ofstream(other) << "other\r\n";
    CMainFrame* frame = MainFrame();
    // The recent-file list is loaded before the second way adds to it.
    m_app.LoadStdProfileSettings(16);
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"command", [&] { frame->OnCommand(ID_README); }},
        {"recent list",
         [&] {
             // The newest entry comes first in the list, so the command for the first file opens
             // the readme.
             m_app.AddToRecentFileList(m_app.m_strReadme);
             m_app.OnOpenRecentFile(ID_FILE_MRU_FILE1);
         }},
        {"path", [&] { m_app.OpenDocumentFile(m_app.m_strReadme.c_str()); }},
        {"link", [&] { m_app.OpenDocumentFile(link.c_str()); }},
    };
    for (const auto& [name, open] : ways) {
        SCOPED_TRACE(name);
        // Another document is opened before each way; otherwise a way that did nothing would pass
        // with the readme left from the round before.
        ASSERT_TRUE(m_app.OpenDocumentFile(other.c_str()));
        open();
        auto* doc = static_cast<CDoc*>(frame->GetActiveDocument());
        // The link keeps its own name as the document's path, yet appending is still refused, so
        // the readme is known by the file and not by its name.
        EXPECT_EQ(doc->GetPathName(), name == std::string("link") ? link : m_app.m_strReadme);
        EXPECT_EQ(doc->Append("appended\r\n"), 0);
        EXPECT_EQ(FileContents(m_app.m_strReadme), "readme\r\n");
    }
}

TEST_F(FrameTest, DroppedFileBecomesTheDocument)
{
    std::string log = PathOf("dropped.log");
    std::ofstream(log) << "a\r\nb\r\n";
    CMainFrame* frame = MainFrame();
    QMimeData web;
    // A web address alone gives no file to open, so the drop is refused.
    web.setUrls({QUrl("https://example.org/x.log")});
    EXPECT_FALSE(frame->OnDropFiles(&web));
    QMimeData mime;
    // The first local file wins: the web address before it is skipped and the one after it is left
    // alone.
    mime.setUrls({QUrl("https://example.org/x.log"), QUrl::fromLocalFile(QString::fromStdString(log)),
                  QUrl::fromLocalFile("/second.log")});
    EXPECT_TRUE(frame->OnDropFiles(&mime));
    EXPECT_EQ(frame->GetActiveDocument()->GetPathName(), log);
    EXPECT_EQ(frame->windowTitle(), "dropped.log - zabo");
}

TEST_F(FrameTest, TerminateAllClosesEveryWindowButTheSenders)
{
    CMainFrame* frame = MainFrame();
    // The argument is the sender's handle, and a window that finds its own there stays open.
    frame->OnTerminateAll(frame->GetWindowHandle());
    // The closing goes through posted events, so they are delivered before looking; otherwise the
    // window would count as open in both halves.
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(frame->IsDestroyed());

    // Any handle but its own makes this window close; one more than its own is enough.
    frame->OnTerminateAll(frame->GetWindowHandle() + 1);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(frame->IsDestroyed());
    // A window closed this way stores its position too, as one closed by hand does.
    EXPECT_EQ(GetProfileString("WindowPos", "Instance0").empty(), false);
}

}  // namespace

TEST_F(FrameTest, CtrlLShowsTheMatchListWhichTheSettingsKeep)
{
    CMainFrame* frame = MainFrame();
    ASSERT_NE(frame->m_pMatchPane, nullptr);
    EXPECT_FALSE(frame->m_pMatchPane->isVisible());
    QAction* action = frame->GetCommandAction(ID_VIEW_MATCH_LIST);
    EXPECT_EQ(action->shortcut(), QKeySequence("Ctrl+L"));
    frame->show();
    QApplication::setActiveWindow(frame);
    action->trigger();
    EXPECT_TRUE(frame->m_pMatchPane->isVisible());
    // The text field is its drop-down's, which takes the focus for it.
    EXPECT_EQ(QApplication::focusWidget(), frame->m_pMatchPane->HistoryBox());
    // The second size is the match pane's, and it is the one kept as the height when the frame
    // closes.
    frame->m_pSplitter->setSizes({400, 150});
    frame->close();
    EXPECT_EQ(GetProfileInt(Settings::MatchListShown), 1);
    EXPECT_EQ(GetProfileInt(Settings::MatchListHeight), 150);
}

// The match list and its text field keep the copy and cut keys they claim,
// whether the copy command is disabled (the view has no selection) or not;
// Ctrl+X in the field still stops a running search.
TEST_F(FrameTest, TheMatchListAndItsFieldKeepTheKeysTheyClaim)
{
    const std::string log = PathOf("keys.log");
    std::ofstream(log) << "alpha 1\r\nbeta\r\nalpha 2\r\n";
    CMainFrame* frame = MainFrame();
    ASSERT_TRUE(m_app.OpenDocumentFile(log.c_str()));
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    auto* view = static_cast<CVu*>(frame->GetActiveView());
    CMatchPane* pane = frame->m_pMatchPane;
    QLineEdit* field = TextField(pane);
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Keys go to the frame's window, so focus and shortcuts decide between them who gets a key.
    auto press = [frame](Qt::Key key) { QTest::keyClick(frame->windowHandle(), key, Qt::ControlModifier); };
    for (bool selection : {false, true}) {
        SCOPED_TRACE(selection ? "view with a selection" : "view without one");
        // The column comes first, then the line, counted from 0. With 0 as the third argument the
        // anchor moves along; with 1 it stays, so the next call selects "bet" in the second line.
        view->SetCaret(0, 1, 0, 0);
        if (selection)
            view->SetCaret(3, 1, 1, 0);
        frame->OnIdleUpdateCmdUI();
        ASSERT_EQ(frame->GetCommandAction(ID_EDIT_COPY)->isEnabled(), selection);
        // Listed anew in each round, since the cut at the end of the round before leaves "pha" in
        // the field.
        ListMatches(pane, "alpha");
        ASSERT_EQ(pane->Model()->rowCount(), 2);

        pane->List()->setFocus();
        clipboard->clear();
        press(Qt::Key_A);
        press(Qt::Key_C);
        // The copied rows are joined by line ends, with none after the last.
        EXPECT_EQ(clipboard->text(), "alpha 1\r\nalpha 2");

        field->setFocus();
        field->selectAll();
        press(Qt::Key_C);
        EXPECT_EQ(clipboard->text(), "alpha");
        // The first two characters of "alpha" are cut, so the clipboard gets "al" and the field
        // keeps "pha".
        field->setSelection(0, 2);
        press(Qt::Key_X);
        EXPECT_EQ(clipboard->text(), "al");
        EXPECT_EQ(field->text(), "pha");
    }
    // No search runs: the flag is set by hand and cleared again at the end. With it set, Ctrl+X
    // raises m_bAbort and leaves the selected text of the field uncut.
    view->m_bSearching = 1;
    view->m_bAbort = 0;
    field->selectAll();
    press(Qt::Key_X);
    EXPECT_EQ(view->m_bAbort, 1);
    EXPECT_EQ(field->text(), "pha");
    view->m_bSearching = 0;
}

// Keys typed faster than the idle pass runs: the selection the first makes
// enables the copy the second asks for.
// Logs merged by time as the window's document: titled by their names, and
// the match list's worker reads the merged text on its thread.
TEST_F(FrameTest, MergedLogsAreTitledAndListedAsOneText)
{
    const std::string app = PathOf("app.log"), db = PathOf("db.log");
    // The times of the two logs alternate, so a text that merely put one file after the other
    // would list in another order. One file ends its lines with a line feed alone, the other with
    // both characters; the copy below has both throughout.
    std::ofstream(app) << "2026-12-01 10:00:00 app alpha 1\n2026-12-01 10:00:02 app beta\n";
    std::ofstream(db) << "2026-12-01 10:00:01 db alpha 2\r\n2026-12-01 10:00:03 db alpha 3\r\n";
    CMainFrame* frame = MainFrame();
    ASSERT_TRUE(m_app.OpenMerged({app, db}));
    EXPECT_EQ(frame->windowTitle(), "app.log + db.log - zabo");
    CMatchPane* pane = frame->m_pMatchPane;
    ListMatches(pane, "alpha");
    // Three of the four merged lines hold the text, one from app.log and two from db.log.
    ASSERT_EQ(pane->Model()->rowCount(), 3);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    pane->List()->setFocus();
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(frame->windowHandle(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(frame->windowHandle(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "2026-12-01 10:00:00 app alpha 1\r\n2026-12-01 10:00:01 db alpha 2\r\n2026-12-01 10:00:03 db alpha 3");
}

// Esc while the logs of a merge open stops it: the window is left empty with
// a notice. Afterwards Esc is the view's again.
TEST_F(FrameTest, EscStopsAMergeWhileItsFilesOpen)
{
    const std::string app = PathOf("app.log"), db = PathOf("db.log");
    std::ofstream(app) << "2026-12-01 10:00:00 app\n";
    std::ofstream(db) << "2026-12-01 10:00:01 db\n";
    // The screen's host is asked for here because it is the one that takes note of Esc during the
    // opening.
    CMainFrame* frame = MainFrame(true);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    auto* view = static_cast<CVu*>(frame->GetActiveView());
    auto* doc = static_cast<CDoc*>(view->GetDocument());
    // Posted rather than sent: the key waits in the queue until OpenMerged handles events. A key
    // sent here would be dealt with before the merge began.
    QCoreApplication::postEvent(view, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    EXPECT_FALSE(m_app.OpenMerged({app, db}));
    EXPECT_EQ(frame->m_wndStatusBar->GetPaneText(0), "時刻での結合を中止しました。");
    // No part of a stopped merge remains: neither lines, nor the merged state, nor names in the
    // title.
    EXPECT_EQ(doc->m_nLines, 0);
    EXPECT_FALSE(doc->Merged());
    EXPECT_EQ(frame->windowTitle(), "zabo");
    // Asked for again, the merge opens whole.
    ASSERT_TRUE(m_app.OpenMerged({app, db}));
    // One line from each file; the earlier stop does not carry over into the second attempt.
    EXPECT_EQ(doc->m_nLines, 2);
    // With no merge under way the key belongs to the view and leaves no request to stop that a
    // later opening would obey.
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_FALSE(ScreenHost().StopAsked());
}

TEST_F(FrameTest, ACopyTypedRightAfterTheSelectingKeyCopiesIt)
{
    const std::string log = PathOf("burst.log");
    std::ofstream(log) << "first\r\nsecond\r\n";
    CMainFrame* frame = MainFrame();
    ASSERT_TRUE(m_app.OpenDocumentFile(log.c_str()));
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    auto* view = static_cast<CVu*>(frame->GetActiveView());
    view->setFocus();
    // The caret stands at the start of the second line without a selection, so the idle pass
    // leaves the copy action disabled.
    view->SetCaret(0, 1, 0, 0);
    frame->OnIdleUpdateCmdUI();
    ASSERT_FALSE(frame->GetCommandAction(ID_EDIT_COPY)->isEnabled());
    QGuiApplication::clipboard()->clear();
    // Shift+Up selects from the start of the second line back to the start of the first, which is
    // "first" with its line end. No idle pass is called before the copy key, so the action's stale
    // state must not swallow it.
    QTest::keyClick(frame->windowHandle(), Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(frame->windowHandle(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "first\r\n");
}

// Opening the match list over the caret's row, and closing it again, keep
// the selection as it was and the caret on the page; a window made shorter
// afterwards takes the caret up to its last whole row, the anchor left.
TEST_F(FrameTest, TheMatchListOpeningOrClosingKeepsTheSelection)
{
    const std::string log = PathOf("rows.log");
    std::ofstream out(log);
    for (int i = 0; i < 300; ++i)
        out << "line " << i << "\r\n";
    // The stream outlives the writing loop, so it is closed here to bring its buffered lines into
    // the file before the document opens it.
    out.close();
    CMainFrame* frame = MainFrame();
    ASSERT_TRUE(m_app.OpenDocumentFile(log.c_str()));
    frame->resize(640, 600);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    auto* view = static_cast<CVu*>(frame->GetActiveView());
    QAction* matchList = frame->GetCommandAction(ID_VIEW_MATCH_LIST);
    struct Selection {
        int anchorLine, anchorCol, caretLine, caretCol;
        bool operator==(const Selection&) const = default;
    };
    auto selection = [view] {
        return Selection{view->m_nAnchorLine, view->m_nAnchorCol, view->m_nCaretLine, view->m_nCaretCol};
    };
    // Read only after the window has its size and is active, as the number of whole rows follows
    // from the height.
    const int rows = view->m_nPageLines;
    const int caret = 10 + rows - 1;
    // Line 10 on top, the caret on the last whole row.
    auto select = [&](int anchorAbove) {
        view->GotoLine(10);
        view->SetCaret(2, caret - anchorAbove, 0, 0);
        view->SetCaret(4, caret, 1, 0);
        return selection();
    };
    for (const int anchorAbove : {0, 3}) {
        SCOPED_TRACE(anchorAbove ? "a selection" : "a caret alone");
        const Selection before = select(anchorAbove);
        matchList->trigger();
        ASSERT_TRUE(frame->m_pMatchPane->isVisible());
        EXPECT_LT(view->m_nPageLines, rows);
        EXPECT_EQ(selection(), before);
        // The page scrolls just enough to keep the caret on its last row. If 30 rows shrink to 20,
        // the top goes from 10 to 20, and 20 + 20 - 1 is 39 again.
        EXPECT_EQ(view->m_nTopLine + view->m_nPageLines - 1, caret);
        matchList->trigger();
        ASSERT_FALSE(frame->m_pMatchPane->isVisible());
        EXPECT_EQ(view->m_nPageLines, rows);
        EXPECT_EQ(selection(), before);
    }
    const Selection before = select(3);
    // Here the window shrinks and not the pane's share of it: the top line stays at 10 and the
    // caret moves up instead, keeping its column 4.
    frame->resize(640, 400);
    // The new size reaches the view through the event loop, so the page is measured only after
    // this.
    QCoreApplication::processEvents();
    const int lastRow = view->m_nTopLine + view->m_nPageLines - 1;
    // Unless the page has really lost the caret's row, the checks below would pass without the
    // caret having moved.
    ASSERT_LT(lastRow, caret);
    EXPECT_EQ(view->m_nTopLine, 10);
    EXPECT_EQ(selection(), (Selection{before.anchorLine, before.anchorCol, lastRow, 4}));
}

// Ctrl+W closes this window as its menu's exit does; the menu shows each
// item's text as it stands, with no key its text does not name.
TEST_F(FrameTest, CtrlWClosesThisWindowAndTheMenuShowsOnlyTheKeysItsTextsName)
{
    CMainFrame* frame = MainFrame();
    // The whole list is compared, so a second key on the exit command would fail as well.
    EXPECT_EQ(frame->GetCommandAction(ID_APP_EXIT)->shortcuts(), QList<QKeySequence>{QKeySequence("Ctrl+W")});
    const QList<QAction*> menus = frame->menuBar()->actions();
    // Menus are given by their place in the bar. What follows a tab in a text is drawn as the
    // item's key, so an item without one shows none, even where its command has a key, as exit has
    // Ctrl+W.
    const struct {
        int menu, id;
        const char* shown;
    } items[] = {
        {0, ID_FILE_OPEN_ROTATED, "ﾛｰﾃｰｼｮﾝをまとめて開く(&R)..."},
        {0, ID_APP_EXIT, "終了(&X)"},
        {0, ID_FILE_OPEN_MERGED, "時刻で結合して開く(&M)..."},
        {0, ID_EXIT_ALL, "すべて終了(&T)\tAlt+X"},
        {1, ID_EDIT_COPY, "コピー(&C)\tCtrl+C"},  // not its second key, Ctrl+Insert
        {2, ID_VIEW_FONT, "ﾌｫﾝﾄ(&F)"},
    };
    for (const auto& item : items) {
        // The checked cast confirms that the bar's menus are of the class whose initStyleOption is
        // called below.
        auto* menu = dynamic_cast<CMenu*>(menus.at(item.menu)->menu());
        ASSERT_TRUE(menu);
        QStyleOptionMenuItem option;
        // Fills in what the style would draw, which can differ from the action's own text, as Qt
        // may add a shortcut to it.
        menu->initStyleOption(&option, frame->GetCommandAction(item.id));
        EXPECT_EQ(option.text, QString::fromUtf8(item.shown));
    }

    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    QTest::keyClick(frame->windowHandle(), Qt::Key_W, Qt::ControlModifier);
    // The window goes by posted events, so they are delivered before it is asked whether it is
    // destroyed.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(frame->IsDestroyed());
}

TEST_F(FrameTest, EncodingSubmenuShowsTheDocumentsChoiceAsRadioItems)
{
    CMainFrame* frame = MainFrame();
    QMenu* view = frame->menuBar()->actions().at(2)->menu();
    QMenu* encoding = nullptr;
    // The submenu is looked up by its text, as its own entry is not fetched by a command number
    // here.
    for (QAction* a : view->actions())
        if (a->menu() && a->text() == QString::fromUtf8("文字ｺｰﾄﾞ(&E)"))
            encoding = a->menu();
    ASSERT_TRUE(encoding);
    QAction* automatic = frame->GetCommandAction(ID_ENCODING_AUTO);
    QAction* utf8 = frame->GetCommandAction(ID_ENCODING_UTF8);
    ASSERT_EQ(encoding->actions(), (QList<QAction*>{automatic, frame->GetCommandAction(ID_ENCODING_SJIS), utf8}));
    ASSERT_TRUE(automatic->actionGroup() && automatic->actionGroup()->isExclusive());
    // Menu marks are brought up to date when the submenu is about to show; the signal is emitted
    // by hand before each look at them.
    emit encoding->aboutToShow();
    EXPECT_TRUE(automatic->isChecked());
    ASSERT_TRUE(frame->OnCommand(ID_ENCODING_UTF8));
    emit encoding->aboutToShow();
    EXPECT_TRUE(utf8->isChecked());
    EXPECT_FALSE(automatic->isChecked());
    // The choice is in the settings as soon as the command is carried out, while the window is
    // still open.
    EXPECT_EQ(GetProfileInt(Settings::Encoding), 2);
}

TEST_F(FrameTest, StampFormatSubmenuNamesEachKindAndTheJumpToATimeWaitsForOne)
{
    CMainFrame* frame = MainFrame();
    QMenu* view = frame->menuBar()->actions().at(2)->menu();
    QMenu* formats = nullptr;
    for (QAction* a : view->actions())
        if (a->menu() && a->text() == QString::fromUtf8("時刻の形式(&K)"))
            formats = a->menu();
    ASSERT_TRUE(formats);
    const QList<QAction*> items = formats->actions();
    // One automatic item, seven kinds and one to turn stamps off make nine. The kinds take places
    // 1 to 7 in the order of kStampKinds.
    ASSERT_EQ(items.size(), 9);
    EXPECT_EQ(items[0], frame->GetCommandAction(ID_STAMP_AUTO));
    // Each kind under the name the status line's tip gives it.
    for (int i = 0; i < 7; ++i) {
        ASSERT_EQ(items[i + 1], frame->GetCommandAction(ID_STAMP_KIND_FIRST + i));
        // The name must be followed directly by the bracket of the access key, so a longer name
        // that merely begins alike does not pass.
        EXPECT_TRUE(items[i + 1]->text().startsWith(QString::fromUtf8(StampKindName(kStampKinds[i])) + "(&"))
            << items[i + 1]->text().toStdString();
    }
    EXPECT_EQ(items[8], frame->GetCommandAction(ID_STAMP_OFF));
    QAction* automatic = frame->GetCommandAction(ID_STAMP_AUTO);
    ASSERT_TRUE(automatic->actionGroup() && automatic->actionGroup()->isExclusive());

    QAction* jump = frame->GetCommandAction(ID_TIME_JUMP);
    EXPECT_EQ(jump->shortcuts(), QList<QKeySequence>{QKeySequence("Ctrl+Shift+G")});
    EXPECT_EQ(frame->GetCommandAction(ID_JUMP)->shortcuts(), QList<QKeySequence>{QKeySequence("Ctrl+G")});
    // The empty document has no time stamps, so the jump to a time has nothing to work on and
    // stays disabled.
    frame->OnIdleUpdateCmdUI();
    EXPECT_FALSE(jump->isEnabled());

    const std::string log = PathOf("stamped.log");
    std::ofstream(log) << "2026-12-01 10:00:00 a\r\n2026-12-01 10:00:01 b\r\n";
    ASSERT_TRUE(m_app.OpenDocumentFile(log.c_str()));
    frame->OnIdleUpdateCmdUI();
    EXPECT_TRUE(jump->isEnabled());
    // About to show, the automatic item takes the detected kind into its text, here ISO 8601 from
    // the log's lines.
    emit formats->aboutToShow();
    EXPECT_TRUE(automatic->isChecked());
    EXPECT_EQ(automatic->text(), QString::fromUtf8("自動判定: ISO 8601(&A)"));
    ASSERT_TRUE(frame->OnCommand(ID_STAMP_OFF));
    emit formats->aboutToShow();
    EXPECT_TRUE(items[8]->isChecked());
    // With stamps turned off no detected kind is named, and the jump is disabled again though the
    // same log is still open.
    EXPECT_EQ(automatic->text(), QString::fromUtf8("自動判定(&A)"));
    frame->OnIdleUpdateCmdUI();
    EXPECT_FALSE(jump->isEnabled());
}

// An access key opens one item of its menu: no two items of one menu, nor two
// menus of the bar, share one.
TEST_F(FrameTest, NoTwoItemsOfAMenuShareAnAccessKey)
{
    // Held in a std::function so that the lambda can call itself for submenus; the name passed
    // along says in a failure which menu was searched.
    std::function<void(const QList<QAction*>&, const QString&)> check = [&](const QList<QAction*>& items,
                                                                          const QString& where) {
        // Each call has its own set, so a submenu may use a key that its parent menu uses too.
        QSet<QChar> keys;
        for (QAction* item : items) {
            const QString text = item->text();
            // The first & with a character after it marks the access key; a text without one
            // claims no key.
            if (const qsizetype amp = text.indexOf(u'&'); amp >= 0 && amp + 1 < text.size()) {
                // Access keys ignore case, so both are compared in upper case: &a and &A would
                // clash.
                const QChar key = text.at(amp + 1).toUpper();
                EXPECT_FALSE(keys.contains(key)) << where.toStdString() << ": " << text.toStdString();
                keys.insert(key);
            }
            if (item->menu())
                check(item->menu()->actions(), text);
        }
    };
    check(MainFrame()->menuBar()->actions(), QStringLiteral("menu bar"));
}
