// Standard input in a real window (offscreen): what the status line and the
// title say when the input ends, also after the spool stopped taking it, and
// the end of the copy when another file becomes the document.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "app/app.h"
#include "app/mainfrm.h"
#include "app/stdin_document.h"
#include "document/doc.h"
#include "tests/support/message_recorder.h"
#include "platform/statusbar.h"
#include "tests/support/gui_env.h"

namespace {

class StdinWindow : public ::testing::Test, public WithGuiApp {
protected:
    StdinWindow()
    {
        const std::string base = m_xdg.Path().toStdString();
        ::mkdir((base + "/run").c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", (base + "/run").c_str(), 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + base + "/no-bus").c_str(), 1);
        ::signal(SIGPIPE, SIG_IGN);
        ::pipe2(m_pipe, O_CLOEXEC);
    }
    ~StdinWindow() override
    {
        for (int fd : m_pipe)
            if (fd >= 0)
                ::close(fd);
        if (m_started) {
            m_app.m_pMainWnd->close();
            m_app.ExitInstance();
        }
    }

    // The window reads the pipe; the test writes it.
    void Start()
    {
        ASSERT_TRUE(m_app.InitInstance());
        m_started = true;
        ASSERT_TRUE(m_app.StartStandardInput(m_pipe[0]));
        m_pipe[0] = -1;
        ASSERT_TRUE(m_app.ShowStandardInput());
    }
    void Write(const std::string& text) { ASSERT_EQ(::write(m_pipe[1], text.data(), text.size()), ssize_t(text.size())); }
    void EndInput()
    {
        ::close(m_pipe[1]);
        m_pipe[1] = -1;
    }

    CDoc* Doc() const { return dynamic_cast<CDoc*>(m_app.GetDocTemplate()->GetDocument()); }
    QString Title() const { return m_app.m_pMainWnd->windowTitle(); }
    QString Notice() const
    {
        return static_cast<CMainFrame*>(m_app.m_pMainWnd)->m_wndStatusBar->GetPaneText(0);
    }
    bool SpoolExists(const std::string& path) const { return QFileInfo::exists(QString::fromStdString(path)); }

    ScopedXdg m_xdg;
    MessageRecorder m_boxes;
    CApp m_app;
    int m_pipe[2] = {-1, -1};
    bool m_started = false;
};

TEST_F(StdinWindow, EndIsToldOnceEveryLineIsShown)
{
    Start();
    EXPECT_EQ(Title(), QStringLiteral("標準入力 - zabo"));
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "line " + std::to_string(i) + "\n";
    Write(text);
    ASSERT_TRUE(WaitUntil([&] { return Doc()->CountLines() == 20000; }));
    // The follow rests a moment after each look: the end comes meanwhile.
    Write("no line end");
    EndInput();
    ASSERT_TRUE(WaitUntil([&] { return Title() == QStringLiteral("標準入力 (終了) - zabo"); }));
    // Told only once the document has every byte: lines and the unfinished last one.
    EXPECT_EQ(Doc()->IndexedEnd(), int64_t(text.size() + 11));
    EXPECT_EQ(Doc()->CountLines(), 20001);
    EXPECT_EQ(Notice(), QStringLiteral("標準入力が終わりました"));
    EXPECT_TRUE(m_boxes.boxes.empty());
    // The spool is the document still, read-only and out of the recent files.
    EXPECT_TRUE(Doc()->IsReadOnly());
    EXPECT_EQ(m_app.GetRecentFileList()->GetCount(), 0);
}

TEST_F(StdinWindow, ASpoolThatStopsTakingInputSaysSoAndTheEndCountsWhatWasLost)
{
    // A file size limit stands in for a full runtime folder; the copier
    // started under it keeps it.
    struct rlimit was {};
    ::getrlimit(RLIMIT_FSIZE, &was);
    struct rlimit small = was;
    small.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    ASSERT_TRUE(m_app.InitInstance());
    m_started = true;
    const bool started = m_app.StartStandardInput(m_pipe[0]);
    ::setrlimit(RLIMIT_FSIZE, &was);
    ASSERT_TRUE(started);
    m_pipe[0] = -1;
    ASSERT_TRUE(m_app.ShowStandardInput());

    Write(std::string(10000, 'x') + "\n");
    ASSERT_TRUE(WaitUntil([&] { return !m_boxes.boxes.empty(); }));
    EXPECT_NE(m_boxes.boxes[0].text.find("標準入力を"), std::string::npos) << m_boxes.boxes[0].text;
    EXPECT_NE(m_boxes.boxes[0].text.find("ファイルが大きすぎます。"), std::string::npos) << m_boxes.boxes[0].text;
    // The writer is not stopped: the rest is read and counted.
    Write(std::string(999, 'y') + "\n");
    EndInput();
    ASSERT_TRUE(WaitUntil([&] { return Title() == QStringLiteral("標準入力 (終了) - zabo"); }));
    EXPECT_EQ(Notice(), QStringLiteral("標準入力が終わりました。6905 バイトは保存できませんでした"));
    EXPECT_EQ(m_boxes.boxes.size(), 1u);
    EXPECT_EQ(Doc()->IndexedEnd(), 4096);
}

TEST_F(StdinWindow, AnotherFileOpenedEndsTheCopyAndRemovesTheSpool)
{
    Start();
    Write("first\n");
    const std::string spool = m_app.StandardInput()->SpoolPath();
    ASSERT_TRUE(SpoolExists(spool));
    const std::string other = m_xdg.Path().toStdString() + "/other.log";
    ::close(::open(other.c_str(), O_WRONLY | O_CREAT, 0600));
    ASSERT_TRUE(m_app.OpenDocumentFile(other.c_str()));
    EXPECT_EQ(m_app.StandardInput(), nullptr);
    EXPECT_FALSE(SpoolExists(spool));
    EXPECT_EQ(Title(), QStringLiteral("other.log - zabo"));
    // The copier has gone: the writer sees a closed pipe.
    EXPECT_EQ(::write(m_pipe[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
}

}  // namespace
