// A followed file changed by another writer between turns of the event loop:
// what the view shows, where its caret and scroll bar stand, and the status line.
#include "view_fixture.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QMainWindow>
#include <QProcess>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "tests/support/file_contents.h"
#include "platform/appstate.h"
#include "platform/statusbar.h"
#include "res/resource.h"

namespace {

// inotify refusing the file's watch, as it does once fs.inotify.max_user_watches
// is reached; the folder's watch is still granted.
class WatchLimit {
public:
    WatchLimit()
    {
        CFollow::SetWatchAdder([](QFileSystemWatcher& watcher, const QString& path) {
            return QFileInfo(path).isDir() && watcher.addPath(path);
        });
    }
    ~WatchLimit() { CFollow::SetWatchAdder(nullptr); }
};

// Root reads a file whatever its mode says: a test of lost permissions runs
// itself again as an ordinary user, and passes when that run passes.
bool RanAsOrdinaryUser()
{
    if (::geteuid() != 0)
        return false;
    const std::string test = std::string(::testing::UnitTest::GetInstance()->current_test_suite()->name()) + "."
                             + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                          QStringLiteral("--clear-groups"), QStringLiteral("--"),
                                          QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(),
                                          QString::fromStdString("--gtest_filter=" + test)});
    if (!run.waitForStarted()) {
        ADD_FAILURE() << "setpriv cannot be started";
        return true;
    }
    run.waitForFinished(60000);
    EXPECT_TRUE(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0)
        << run.readAll().toStdString();
    return true;
}

class Follow : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        m_bar = new CStatusBar(&m_main);
        m_main.setStatusBar(m_bar);
        AfxSetMainWnd(&m_main);
    }
    void TearDown() override
    {
        ViewFixture::TearDown();
        AfxSetMainWnd(nullptr);
        AfxSetOpenDocumentHandler(nullptr);
    }
    std::string PathOf(const char* name) const { return (m_xdg.Path() + "/" + name).toStdString(); }
    std::string DocPath() const { return PathOf("doc.txt"); }
    // Another program's write to the end of the file.
    void Write(const std::string& text, const std::string& path = {})
    {
        const int fd = ::open((path.empty() ? DocPath() : path).c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(fd);
    }
    // Runs the event loop until done() holds (or 5 s passed), and then what
    // else is due (a paced paint, a second look of the follow).
    template <class Done>
    bool WaitUntil(Done done)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        for (int i = 0; i < 6; ++i) {
            QThread::msleep(5);
            QCoreApplication::processEvents();
        }
        return done();
    }
    bool WaitForLines(int lines)
    {
        return WaitUntil([&] { return m_doc->m_nLines == lines; });
    }
    std::string Line(int i)
    {
        char text[kLineBuffer];
        m_doc->ReadLine(text, Row(i));
        return text;
    }
    // The view as a full paint would show it, its caret where its line is, and
    // the scroll bar's range and position those of the document's lines.
    void ExpectViewConsistent()
    {
        const int n = m_doc->m_nLines;
        EXPECT_LE(m_view->m_nCaretLine, n);
        EXPECT_LE(m_view->m_nAnchorLine, n);
        EXPECT_GE(m_view->m_nTopLine, 0);
        EXPECT_LE(m_view->m_nTopLine, std::max(0, n - 9));
        int lo, hi;
        m_view->GetScrollRange(SB_VERT, &lo, &hi);
        EXPECT_EQ(std::max(0, hi), std::max(0, n - 9));  // a range below 0 scrolls as 0
        EXPECT_EQ(m_view->GetScrollPos(SB_VERT), m_view->m_nTopLine);
        EXPECT_EQ(m_view->GetCaretPos().y, (m_view->m_nCaretLine - m_view->m_nTopLine) * m_h);
        const std::vector<QImage> shown = AllRows();
        const std::vector<QImage> full = FullPaintRows();
        for (size_t r = 0; r + 1 < shown.size(); ++r)
            EXPECT_TRUE(shown[r] == full[r]) << "row " << r;
        EXPECT_EQ(m_bar->GetPaneText(1), QString::number(m_doc->CountLines()));
    }
    QString Pane0() const { return m_bar->GetPaneText(0); }

    QMainWindow m_main;
    CStatusBar* m_bar = nullptr;
};

TEST_F(Follow, GrowthWithAndWithoutAutoScroll)
{
    const struct {
        const char* name;
        bool autoScroll;
        int caret;  // where the user left the caret; 5 is the end
        int topAfter, caretAfter;
    } cases[] = {
        {"auto-scroll on, caret at the end: more than a page jumps", true, 5, 11, 20},
        {"auto-scroll on, caret moved up", true, 2, 0, 2},
        {"auto-scroll off", false, 5, 0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open(NumberedLines(5), 10);
        m_doc->m_bAutoScroll = c.autoScroll;
        m_view->SetCaret(0, c.caret, 0, 0);
        std::string more;
        for (int i = 5; i < 20; ++i)
            more += "L" + std::to_string(i) + "\n";
        Write(more);
        ASSERT_TRUE(WaitForLines(20));
        EXPECT_EQ(Line(19), "L19");
        EXPECT_EQ(m_view->m_nTopLine, c.topAfter);
        EXPECT_EQ(m_view->m_nCaretLine, c.caretAfter);
        ExpectViewConsistent();
        m_view.reset();
        m_doc.reset();
    }
}

TEST_F(Follow, AWriteToAQuietFileIsLookedAtAtOnceAndWhatFollowsItWhenTheRestEnds)
{
    Open(NumberedLines(3), 10);
    m_view->GotoBottom(0);
    // The write's event is queued as it returns: a few turns of the event
    // loop, without waiting, take it and show its line.
    Write("L3\n");
    for (int turn = 0; turn < 20 && m_doc->m_nLines < 4; ++turn)
        QCoreApplication::processEvents();
    ASSERT_EQ(m_doc->m_nLines, 4);
    EXPECT_EQ(Line(3), "L3");
    ExpectViewConsistent();
    // Written while the file's watch rests: no event, and still looked at.
    Write("L4\n");
    ASSERT_TRUE(WaitForLines(5));
    EXPECT_EQ(Line(4), "L4");
    EXPECT_EQ(m_view->m_nCaretLine, 5);
    ExpectViewConsistent();
}

TEST_F(Follow, AFollowingViewStopsWhenTheUserMovesUpAndGoesOnAtTheEnd)
{
    Open(NumberedLines(30), 10);
    m_view->GotoBottom(0);
    m_view->SetCaret(0, 25, 0, 0);
    m_view->GotoTop(0);
    Write("L30\n");
    ASSERT_TRUE(WaitForLines(31));
    EXPECT_EQ(m_view->m_nTopLine, 0);
    EXPECT_EQ(m_view->m_nCaretLine, 0);
    m_view->GotoBottom(0);  // back on the end
    Write("L31\nL32\n");
    ASSERT_TRUE(WaitForLines(33));
    EXPECT_EQ(m_view->m_nCaretLine, 32);  // the last line, on the last whole row
    EXPECT_EQ(m_view->m_nTopLine, 23);
    ExpectViewConsistent();
}

TEST_F(Follow, ALastLineWithoutItsEndIsShownOnceAndCompleted)
{
    Open(NumberedLines(3), 10);
    m_view->GotoBottom(0);
    // Each write leaves the line unfinished; the CR LF itself comes in halves.
    const struct {
        const char* write;
        int lines;
        const char* last;  // text of line 3
    } steps[] = {
        {"par", 4, "par"},
        {"tial\r", 4, "partial\r"},
        {"\n", 4, "partial"},
        {"next\n", 5, "partial"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.write);
        Write(s.write);
        ASSERT_TRUE(WaitUntil([&] { return m_doc->m_nLines == s.lines && Line(3) == s.last; }));
        ExpectViewConsistent();
    }
    EXPECT_EQ(Line(4), "next");
    EXPECT_EQ(m_doc->LineOffset(Row(5)), 3 * 4 + 9 + 5);
}

TEST_F(Follow, AnOverlongLineWrittenInPartsStaysOneLine)
{
    Open(NumberedLines(3), 10);
    m_view->GotoBottom(0);
    Write(std::string(kMaxLineText + 100, 'x'));
    ASSERT_TRUE(WaitForLines(5));  // a row and its continuation, the line not yet ended
    EXPECT_EQ(m_doc->CountLines(), 4);
    Write("y\n");
    ASSERT_TRUE(WaitUntil([&] { return Line(4) == std::string(100, 'x') + "y"; }));
    EXPECT_EQ(m_doc->m_nLines, 5);
    EXPECT_EQ(m_doc->CountLines(), 4);
    EXPECT_TRUE(m_doc->ContinuesLine(Row(4)));
    ExpectViewConsistent();
}

TEST_F(Follow, AFileCutShorterIsIndexedAgainAndTheViewClamped)
{
    const struct {
        const char* name;
        int keepBytes;  // of 40 lines "L0\r\n" .. "L39\r\n"
        int lines;
        const char* lastAfterWrite;  // the last line once "new" LF is added
    } cases[] = {
        {"to nothing", 0, 0, "new"},
        {"to the middle of a line", 4 * 10 + 5 * 5 + 2, 16, "L1new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open(NumberedLines(40), 10);
        m_view->GotoBottom(0);
        ASSERT_EQ(::truncate(DocPath().c_str(), c.keepBytes), 0);
        ASSERT_TRUE(WaitForLines(c.lines));
        EXPECT_EQ(Pane0(), "ファイルが短くなりました。先頭から読み直しました");
        EXPECT_EQ(m_view->m_nCaretLine, c.lines);  // the end, still followed
        ExpectViewConsistent();
        Write("new\n");
        ASSERT_TRUE(WaitUntil([&] { return m_doc->m_nLines > 0 && Line(m_doc->m_nLines - 1) == c.lastAfterWrite; }));
        EXPECT_EQ(m_doc->m_nLines, std::max(c.lines, 1));
        ExpectViewConsistent();
        m_view.reset();
        m_doc.reset();
    }
}

TEST_F(Follow, RotationDeletionAndReturnFollowTheName)
{
    Open(NumberedLines(12), 10);
    m_view->SetCaret(0, 3, 0, 0);

    // Rename rotation: the log goes away under another name, a new one takes its place.
    ASSERT_EQ(::rename(DocPath().c_str(), PathOf("doc.txt.1").c_str()), 0);
    Write("new0\nnew1\n");
    ASSERT_TRUE(WaitForLines(2));
    EXPECT_EQ(Pane0(), "ファイルが置き換えられました。読み直しました");
    EXPECT_EQ(Line(0), "new0");
    EXPECT_EQ(m_view->m_nCaretLine, 2);
    ExpectViewConsistent();
    Write("old\n", PathOf("doc.txt.1"));  // the rotated file is no longer followed
    Write("new2\n");
    ASSERT_TRUE(WaitForLines(3));
    EXPECT_EQ(Line(2), "new2");

    // Deleted: what was indexed stays on the screen.
    ASSERT_EQ(::unlink(DocPath().c_str()), 0);
    EXPECT_TRUE(WaitUntil([&] { return Pane0() == "ファイルが削除されました。読み込んだ内容を表示しています"; }));
    EXPECT_EQ(m_doc->m_nLines, 3);
    EXPECT_EQ(Line(2), "new2");
    ExpectViewConsistent();

    // And back again.
    Write("back\n");
    ASSERT_TRUE(WaitForLines(1));
    EXPECT_EQ(Pane0(), "ファイルが再び作られました。読み直しました");
    EXPECT_EQ(Line(0), "back");
    ExpectViewConsistent();
}

TEST_F(Follow, ASelectionStaysThroughGrowthAndGoesWhenTheFileIsReadFromItsStart)
{
    const std::string text = "head\r\nHEADNEEDLE here\r\n" + NumberedLines(10);
    // Longer than the file, and no line end where its lines ended: only
    // reading it again from the start shows what it holds now.
    std::string rewritten;
    while (rewritten.size() < text.size() + 20)
        rewritten += "REWRITTEN ";
    const struct {
        const char* name;
        std::function<void()> change;  // all of it before the follow looks
        int lines;
        std::string line0;
        bool kept;
    } cases[] = {
        {"grown", [this] { Write("more\n"); }, 13, "head", true},
        {"cut shorter", [this] { ::truncate(DocPath().c_str(), 6 + 17); }, 2, "head", false},
        {"replaced",
         [this] {
             ::rename(DocPath().c_str(), PathOf("doc.txt.1").c_str());
             Write("new\nHEADNEEDLE new\n");
         },
         2, "new", false},
        {"cut and rewritten past its old end",
         [&] {
             ::truncate(DocPath().c_str(), 0);
             Write(rewritten + "\r\n");
         },
         1, rewritten, false},
        {"opened again", [this] { ASSERT_TRUE(m_doc->OnReopenDocument()); }, 12, "head", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open(text, 10);
        m_view->ShowMatch({Row(1), 0, 10, Row(1)});  // as a search selects HEADNEEDLE
        const int caretLine = m_view->m_nCaretLine, caretCol = m_view->m_nCaretCol;
        const int anchorLine = m_view->m_nAnchorLine, anchorCol = m_view->m_nAnchorCol;
        ASSERT_TRUE(m_view->CanCopy());
        c.change();
        ASSERT_TRUE(WaitUntil([&] { return m_doc->m_nLines == c.lines && Line(0) == c.line0; }));
        // The caret stays as far as the lines reach.
        EXPECT_EQ(m_view->m_nCaretLine, std::min(caretLine, c.lines));
        EXPECT_EQ(m_view->CanCopy(), c.kept);
        if (c.kept) {
            EXPECT_EQ(m_view->m_nCaretCol, caretCol);
            EXPECT_EQ(m_view->m_nAnchorLine, anchorLine);
            EXPECT_EQ(m_view->m_nAnchorCol, anchorCol);
        }
        ExpectViewConsistent();
        m_view.reset();
        m_doc.reset();
    }
}

TEST_F(Follow, OpeningTheOpenFileAgainReadsIt)
{
    Open(NumberedLines(20), 10);
    m_view->SetCaret(1, 15, 0, 0);
    // Rewritten in place at the same size: no growth to see, so only a new read shows it.
    const int fd = ::open(DocPath().c_str(), O_WRONLY);
    ASSERT_EQ(::pwrite(fd, "XX", 2, 0), 2);
    ::close(fd);
    ASSERT_TRUE(m_doc->OnReopenDocument());
    EXPECT_EQ(Line(0), "XX");
    EXPECT_EQ(m_view->m_nCaretLine, 15);
    EXPECT_EQ(m_view->m_nCaretCol, 1);
    ExpectViewConsistent();
}

TEST_F(Follow, AtTheWatchLimitTheSizeCheckStandsIn)
{
    const WatchLimit limit;
    Open(NumberedLines(3), 10);
    m_view->GotoBottom(0);
    Write("L3\n");
    ASSERT_TRUE(WaitForLines(4));
    EXPECT_EQ(Pane0(), "ファイルの変更通知を使えません (inotify の監視数の上限)。変更は 0.5 秒ごとに確かめます");
    Write("L4\nL5\n");
    ASSERT_TRUE(WaitForLines(6));
    EXPECT_EQ(Line(5), "L5");
    ExpectViewConsistent();
}

TEST_F(Follow, AFileThatTurnsIntoAFolderStaysShownUntilAFileIsBack)
{
    Open(NumberedLines(12), 10);
    m_view->GotoBottom(0);
    ASSERT_EQ(::unlink(DocPath().c_str()), 0);
    ASSERT_EQ(::mkdir(DocPath().c_str(), 0755), 0);
    EXPECT_TRUE(WaitUntil([&] { return Pane0() == "通常のファイルではなくなりました。読み込んだ内容を表示しています"; }));
    EXPECT_EQ(m_doc->m_nLines, 12);
    EXPECT_EQ(Line(11), "L11");
    ExpectViewConsistent();
    ASSERT_EQ(::rmdir(DocPath().c_str()), 0);
    Write("file\n");
    ASSERT_TRUE(WaitForLines(1));
    EXPECT_EQ(Line(0), "file");
    ExpectViewConsistent();
}

TEST_F(Follow, AFileThatLosesItsReadPermissionIsReadThroughTheDescriptorHeld)
{
    if (RanAsOrdinaryUser())
        return;
    Open(NumberedLines(12), 10);
    m_view->GotoBottom(0);
    ASSERT_EQ(::chmod(DocPath().c_str(), 0200), 0);
    ASSERT_LT(::open(DocPath().c_str(), O_RDONLY), 0);  // the name no longer opens for reading
    Write("L12\n");
    ASSERT_TRUE(WaitForLines(13));
    EXPECT_EQ(Line(12), "L12");
    // inotify watches only what may be read: the size check stands in once
    // the file's watch is to be added back.
    EXPECT_TRUE(WaitUntil(
        [&] { return Pane0() == "ファイルを読む許可がなくなりました。開いたままのファイルを 0.5 秒ごとに確かめます"; }));
    // Cut shorter (a rotation by copy and truncation): read again, from the same descriptor.
    ASSERT_EQ(::truncate(DocPath().c_str(), 4 * 10), 0);
    ASSERT_TRUE(WaitForLines(10));
    EXPECT_EQ(Pane0(), "ファイルが短くなりました。先頭から読み直しました");
    EXPECT_EQ(Line(9), "L9");
    ExpectViewConsistent();
    // Replaced by a file that cannot be read: what was read stays.
    ASSERT_EQ(::rename(DocPath().c_str(), PathOf("doc.txt.1").c_str()), 0);
    Write("secret\n");
    ASSERT_EQ(::chmod(DocPath().c_str(), 0200), 0);
    EXPECT_TRUE(WaitUntil([&] { return Pane0() == "ファイルを読み直せません。読み込んだ内容を表示しています"; }));
    EXPECT_EQ(m_doc->m_nLines, 10);
    EXPECT_EQ(Line(9), "L9");
    ExpectViewConsistent();
}

TEST_F(Follow, AHugeGrowthAtOnceIsIndexedInStepsAndOnce)
{
    const struct {
        const char* name;
        bool cutMidway;  // truncated back to the three lines while the steps go on
    } cases[] = {{"indexed to its end", false}, {"cut shorter in the middle of the steps", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open(NumberedLines(3), 10);
        m_view->GotoBottom(0);
        // Grown without a write (a sparse run of zeros, eight steps long), then its line ended.
        constexpr int64_t kGrowth = int64_t(256) << 20;
        const int64_t before = 3 * 4;
        const int fd = ::open(DocPath().c_str(), O_WRONLY);
        ASSERT_EQ(::ftruncate(fd, before + kGrowth), 0);
        ::close(fd);
        Write("end\n");
        const int rows = 3 + static_cast<int>((kGrowth + 3 + kMaxLineText - 1) / kMaxLineText);
        // The event loop turns between the steps, each shown as the index grows.
        int seen = 3, between = 0;
        ASSERT_TRUE(WaitUntil([&] {
            EXPECT_GE(m_doc->m_nLines, seen);
            seen = m_doc->m_nLines;
            between += seen > 3 && seen < rows;
            return seen > 3;
        }));
        if (c.cutMidway) {
            ASSERT_EQ(::truncate(DocPath().c_str(), before), 0);
            ASSERT_TRUE(WaitUntil([&] { return m_doc->m_nLines == 3 && m_doc->IndexedEnd() == before; }));
            EXPECT_EQ(Pane0(), "ファイルが短くなりました。先頭から読み直しました");
            EXPECT_EQ(Line(2), "L2");
        } else {
            ASSERT_TRUE(WaitUntil([&] {
                EXPECT_GE(m_doc->m_nLines, seen);
                seen = m_doc->m_nLines;
                between += seen > 3 && seen < rows;
                return seen == rows;
            }));
            EXPECT_GT(between, 0);
            EXPECT_EQ(m_doc->CountLines(), 4);
            EXPECT_EQ(m_doc->LineOffset(Row(rows)), before + kGrowth + 4);
            const std::string last = Line(rows - 1);
            EXPECT_EQ(last.substr(last.size() - 3), "end");
            EXPECT_EQ(m_view->m_nCaretLine, rows);  // auto-scroll followed every step
        }
        ExpectViewConsistent();
        m_view.reset();
        m_doc.reset();
    }
}

TEST_F(Follow, AnEmptyFileOpenedAfterAnotherIsTheFileShownAndWritten)
{
    // The application's open, as a client's Open reaches it.
    AfxSetOpenDocumentHandler([this](const char* path) -> CDocument* {
        return path && m_doc->OnOpenDocument(path) ? m_doc.get() : nullptr;
    });
    const struct {
        const char* name;
        bool exists;    // b.log is there, empty, before it is opened
        bool byClient;  // opened through Open, else as the user opens a file
    } cases[] = {
        {"the user opens an empty file", true, false},
        {"a client opens an empty file", true, true},
        {"a client opens a missing file", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string b = PathOf("b.log");
        ::unlink(b.c_str());
        if (c.exists)
            Write("", b);
        Open("line for a\r\n", 10);
        ASSERT_EQ(Line(0), "line for a");  // the first file's stream is open
        ASSERT_TRUE(c.byClient ? m_doc->Open(b.c_str()) : m_doc->OnOpenDocument(b.c_str()));
        EXPECT_EQ(m_doc->m_nLines, 0);
        // What another program writes to the new file is what shows, and
        // appended lines go after it.
        Write("line for b\n", b);
        ASSERT_TRUE(WaitForLines(1));
        EXPECT_EQ(Line(0), "line for b");
        ExpectViewConsistent();
        ASSERT_EQ(m_doc->Append("appended\r\n"), 1);
        EXPECT_EQ(FileContents(b), "line for b\nappended\r\n");
        EXPECT_EQ(FileContents(DocPath()), "line for a\r\n");
        m_view.reset();
        m_doc.reset();
    }
}

TEST_F(Follow, AFileThatReportsNoSizeIsReadToItsEndAndNotFollowed)
{
    // The kernel's files report a size of 0 whatever they hold.
    const char* const path = "/proc/filesystems";
    struct stat st {};
    ASSERT_EQ(::stat(path, &st), 0);
    ASSERT_EQ(st.st_size, 0);
    const std::string text = FileContents(path);
    ASSERT_FALSE(text.empty());
    const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    Open(NumberedLines(3), 10);
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "opened again" : "opened");
        if (again) {
            ASSERT_TRUE(m_doc->OnReopenDocument());
        } else {
            ASSERT_TRUE(m_doc->OnOpenDocument(path));
            m_view->OnInitialUpdate();  // as the frame does after an open
        }
        EXPECT_EQ(m_doc->CountLines(), lines);
        EXPECT_EQ(Line(0), text.substr(0, text.find('\n')));
        EXPECT_FALSE(m_doc->IsFollowing());
        ExpectViewConsistent();
    }
}

TEST_F(Follow, AutoScrollIsOfferedForEveryFollowedFile)
{
    Open(NumberedLines(2), 10);
    CCmdUI ui(ID_AUTOSCROLL);
    ASSERT_TRUE(m_doc->OnCmdMsg(ID_AUTOSCROLL, &ui));
    EXPECT_TRUE(ui.m_bEnabled);
    EXPECT_EQ(ui.m_nCheck, m_doc->m_bAutoScroll ? 1 : 0);
    ASSERT_TRUE(m_doc->OnNewDocument());
    ASSERT_TRUE(m_doc->OnCmdMsg(ID_AUTOSCROLL, &ui));
    EXPECT_FALSE(ui.m_bEnabled);
}

}  // namespace
