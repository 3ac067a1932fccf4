// The application's commands and their update rules, the reset of the saved
// positions, the command line, the recent-file list and the document template.
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <fstream>

#include "tests/app/shell_fixture.h"

namespace {

// One row gives the state before the query (server, forget), the command asked about (id), and the
// enabled flag and check mark that must come back.
struct UpdateCase {
    int server, forget, id;
    bool enabled;
    int check;
};

// Given a CCmdUI, OnCmdMsg only fills in the command's enabled state and check mark. Given a null
// pointer, as in the tests below, it carries the command out.
TEST_F(ShellTest, UpdateRulesFollowServerModeAndOptions)
{
    // Server mode greys both commands. The check mark of ID_REMEMBER_POSITION is the inverse of
    // m_bForget: forget 0 gives check 1, forget 1 gives check 0.
    const UpdateCase cases[] = {
        {0, 0, ID_RESET_POSITIONS, true, 0},   {1, 1, ID_RESET_POSITIONS, false, 0},
        {0, 0, ID_REMEMBER_POSITION, true, 1}, {0, 1, ID_REMEMBER_POSITION, true, 0},
        {1, 1, ID_REMEMBER_POSITION, false, 0},
    };
    for (const UpdateCase& c : cases) {
        m_app.m_bServer = c.server;
        m_app.m_bForget = c.forget;
        CCmdUI ui(c.id);
        // A false return would mean that nothing answered for this id, so the values in ui would
        // prove nothing and the test stops here.
        ASSERT_TRUE(m_app.OnCmdMsg(c.id, &ui));
        EXPECT_EQ(ui.m_bEnabled, c.enabled) << c.id << " server " << c.server;
        EXPECT_EQ(ui.m_nCheck, c.check) << c.id << " forget " << c.forget;
    }
}

TEST_F(ShellTest, TogglesChangeOnlyTheValuesInMemory)
{
    m_app.OnCmdMsg(ID_BEEP, nullptr);
    m_app.OnCmdMsg(ID_REMEMBER_POSITION, nullptr);
    // Queried after the toggle, so the check mark has to follow the new value of g_bBeep and not
    // the stored one.
    CCmdUI beep(ID_BEEP);
    m_app.OnCmdMsg(ID_BEEP, &beep);
    EXPECT_EQ(g_bBeep, 1);
    EXPECT_EQ(beep.m_nCheck, 1);
    EXPECT_EQ(m_app.m_bForget, 1);
    // The stored settings still read 0 although both variables in memory are now 1: running the
    // command does not write to the profile.
    EXPECT_EQ(GetProfileInt(Settings::Beep), 0);
    EXPECT_EQ(GetProfileInt(Settings::Forget), 0);
}

TEST_F(ShellTest, ReadmeCommandIsGreyWithoutTheFileAndOpensItReadOnly)
{
    // The path is set but nothing exists there yet. The same path is queried again after the file
    // is written, which shows that the update rule looks at the disk on each query.
    m_app.m_strReadme = PathOf("readme.txt");
    CCmdUI missing(ID_README);
    m_app.OnCmdMsg(ID_README, &missing);
    EXPECT_FALSE(missing.m_bEnabled);

    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next query.
    std::ofstream(m_app.m_strReadme) << "readme\r\n";
    CCmdUI present(ID_README);
    m_app.OnCmdMsg(ID_README, &present);
    EXPECT_TRUE(present.m_bEnabled);

    CSingleDocTemplate* tpl = PlainTemplate();
    m_app.OnCmdMsg(ID_README, nullptr);
    ASSERT_NE(tpl->GetDocument(), nullptr);
    EXPECT_EQ(tpl->GetDocument()->GetPathName(), m_app.m_strReadme);
    EXPECT_TRUE(tpl->GetDocument()->IsReadOnly());
}

TEST_F(ShellTest, ResetMakesThisInstanceZeroAndClearsPositionsUpToTheFirstGap)
{
    // The null entry leaves number 4 unwritten. That gap is where the clearing has to stop, with
    // number 5 lying beyond it.
    const char* pos[] = {"0 0 100 100", "1 1 100 100", "2 2 100 100", "3 3 100 100", nullptr, "5 5 100 100"};
    for (int n = 0; n < 6; ++n)
        if (pos[n])
            WriteProfileString("WindowPos", WindowPosKey(n).c_str(), pos[n]);
    WriteProfileString("WindowPlacement", "Find2", "placement");
    WriteProfileInt(Settings::InstanceCount, 4);
    // The instance number is held both in the application object and behind AfxGetInstance, so
    // both start at 3 and both are checked for 0 after the reset.
    m_app.m_nInstance = 3;
    AfxSetInstance(3);

    m_app.OnCmdMsg(ID_RESET_POSITIONS, nullptr);

    EXPECT_EQ(m_app.m_nInstance, 0);
    EXPECT_EQ(AfxGetInstance(), 0);
    // The count drops from 4 to 1, as if this instance were the only one running.
    EXPECT_EQ(GetProfileInt(Settings::InstanceCount), 1);
    EXPECT_EQ(GetProfileString("WindowPos", "Instance0"), "0 0 100 100");
    // The default "absent" tells an emptied entry from a missing one: a cleared position stays in
    // the profile with an empty value.
    for (const char* cleared : {"Instance1", "Instance2", "Instance3"})
        EXPECT_EQ(GetProfileString("WindowPos", cleared, "absent"), "") << cleared;
    EXPECT_EQ(GetProfileString("WindowPos", "Instance5"), "5 5 100 100");
    EXPECT_EQ(GetProfileString("WindowPlacement", "Find2"), "placement");
}

TEST_F(ShellTest, AStartThatFailsBeforeReadingTheSettingsLeavesThemAsTheyWere)
{
    const QString profile = QString::fromStdString(ProfilePath());
    const QByteArray stored = "[Option]\nBeep=1\n\n[WindowPos]\nForget=1\n\n[Instance]\nCount=5\n";
    // The round without a profile has to come first, because the second round creates the file.
    for (const bool existed : {false, true}) {
        if (existed) {
            // QFile::open does not create missing directories, so the profile's directory is made
            // first.
            QDir().mkpath(QFileInfo(profile).path());
            QFile file(profile);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // The file object goes out of scope right after this, which flushes and closes it
            // before the program starts.
            file.write(stored);
        }
        // The real program, refused at its command line.
        for (const QStringList& args : {QStringList{QStringLiteral("-x")},
                                        QStringList{QStringLiteral("a.log"), QStringLiteral("b.log")}}) {
            SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
            QProcess zabo;
            zabo.start(QStringLiteral(ZABO_BINARY), args);
            ASSERT_TRUE(zabo.waitForFinished(60000));
            EXPECT_EQ(zabo.exitCode(), 1);
            QFile file(profile);
            // With a stored profile the bytes must match exactly, so even a raised Count would
            // show. Without one, the failed start must not create the file.
            if (existed) {
                ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                EXPECT_EQ(file.readAll(), stored);
            } else {
                EXPECT_FALSE(file.exists());
            }
        }
    }
}

// The last two members have defaults, so rows that involve neither standard input nor --rotated
// can leave them out.
struct CommandLineCase {
    std::vector<std::string> args;
    CCommandLineInfo::ShellCommand command;
    std::string file;
    bool embedded, automated, error;
    bool stdinInput = false;
    bool rotated = false;
};

TEST(CommandLine, FileNameAndAutomationSwitches)
{
    // Switches take "-" or "/" in any letter case, yet "/var/log/x.log" is still a file name.
    // After "--" everything is a name, even "-Automation" or "-". Standard input excludes a file
    // name, a second "-", automation and --rotated, and --rotated needs a name.
    const CommandLineCase cases[] = {
        {{}, CCommandLineInfo::FileNew, "", false, false, false},
        {{"log.txt"}, CCommandLineInfo::FileOpen, "log.txt", false, false, false},
        {{"/var/log/x.log"}, CCommandLineInfo::FileOpen, "/var/log/x.log", false, false, false},
        {{"-Embedding"}, CCommandLineInfo::FileNothing, "", true, false, false},
        {{"/embedding"}, CCommandLineInfo::FileNothing, "", true, false, false},
        {{"-AUTOMATION"}, CCommandLineInfo::FileNothing, "", false, true, false},
        {{"/Automation", "a.log"}, CCommandLineInfo::FileOpen, "a.log", false, true, false},
        {{"--", "-Automation"}, CCommandLineInfo::FileOpen, "-Automation", false, false, false},
        {{"-x"}, CCommandLineInfo::FileNew, "", false, false, true},
        {{"a.log", "b.log"}, CCommandLineInfo::FileOpen, "a.log", false, false, true},
        {{"-"}, CCommandLineInfo::FileNew, "", false, false, false, true},
        {{"--tail", "-"}, CCommandLineInfo::FileNew, "", false, false, false, true},
        {{"--", "-"}, CCommandLineInfo::FileOpen, "-", false, false, false},
        {{"-", "a.log"}, CCommandLineInfo::FileNew, "", false, false, true, true},
        {{"a.log", "-"}, CCommandLineInfo::FileOpen, "a.log", false, false, true, true},
        {{"-", "-"}, CCommandLineInfo::FileNew, "", false, false, true, true},
        {{"-Automation", "-"}, CCommandLineInfo::FileNothing, "", false, true, true, true},
        {{"--rotated", "app.log"}, CCommandLineInfo::FileOpen, "app.log", false, false, false, false, true},
        {{"--rotated"}, CCommandLineInfo::FileNew, "", false, false, true, false, true},
        {{"--rotated", "-"}, CCommandLineInfo::FileNew, "", false, false, true, true, true},
    };
    for (const CommandLineCase& c : cases) {
        CCommandLineInfo info;
        ParseCommandLineArgs(c.args, info);
        std::string args;
        for (const std::string& a : c.args)
            args += a + " ";
        // The fields are compared in the failing rows too: what was parsed before the error is
        // kept, so "a.log b.log" reports an error but still holds a.log with FileOpen.
        EXPECT_EQ(info.m_nShellCommand, c.command) << args;
        EXPECT_EQ(info.m_strFileName, c.file) << args;
        EXPECT_EQ(info.m_bRunEmbedded, c.embedded) << args;
        EXPECT_EQ(info.m_bRunAutomated, c.automated) << args;
        EXPECT_EQ(!info.m_strError.empty(), c.error) << args;
        EXPECT_EQ(info.m_bStdin, c.stdinInput) << args;
        EXPECT_EQ(info.m_bRotated, c.rotated) << args;
    }
}

TEST(CommandLine, MergeTakesEveryFileNameAndNeedsTwo)
{
    // Names count on either side of --merge and after "--". A "-" is an error and is not
    // collected, and neither a single name nor automation is accepted, though the names are still
    // gathered.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> files;
        bool error;
    } cases[] = {
        {{"--merge", "a.log", "b.log", "c.log"}, {"a.log", "b.log", "c.log"}, false},
        {{"a.log", "--merge", "b.log"}, {"a.log", "b.log"}, false},
        {{"--tail", "--merge", "a.log", "--", "-b.log"}, {"a.log", "-b.log"}, false},
        {{"--merge", "a.log"}, {"a.log"}, true},
        {{"--merge", "a.log", "-"}, {"a.log"}, true},
        {{"-Automation", "--merge", "a.log", "b.log"}, {"a.log", "b.log"}, true},
    };
    for (const auto& c : cases) {
        CCommandLineInfo info;
        ParseCommandLineArgs(c.args, info);
        EXPECT_TRUE(info.m_bMerge) << c.args[0];
        EXPECT_EQ(info.m_mergeFiles, c.files) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(!info.m_strError.empty(), c.error) << info.m_strError;
        // The names go to m_mergeFiles and do not turn the command into FileOpen; it stays FileNew
        // unless -Automation has made it FileNothing.
        EXPECT_EQ(info.m_nShellCommand, c.args[0] == "-Automation" ? CCommandLineInfo::FileNothing : CCommandLineInfo::FileNew);
    }
}

TEST(RecentFiles, PathsShortenedToThirtyCharacters)
{
    QByteArray home = qgetenv("HOME");
    // A fixed HOME makes the "~" results independent of the user who runs the test; the old value
    // is put back at the end.
    setenv("HOME", "/home/user", 1);
    const std::pair<const char*, const char*> cases[] = {
        {"/var/log/short.log", "/var/log/short.log"},
        {"/var/log/application/server/today.log", "/.../server/today.log"},
        {"/home/user/logs/application/current/today.log", "~/.../current/today.log"},
        {"/home/user/t.log", "~/t.log"},
        {"/a/b/a-file-name-longer-than-thirty-characters.log", "a-file-name-longer-than-thirty-characters.log"},
        {"/var/ログ/アプリケーション/サーバー/本日.log", "/var/ログ/アプリケーション/サーバー/本日.log"},
    };
    // Leading directories give way to "..." until the text fits in 30:
    // "/.../application/server/today.log" has 33 characters, so application goes as well, leaving
    // 21. A file name that is too long by itself stays whole. Length is counted in characters, not
    // bytes: the Japanese path has 28 characters but 60 bytes in UTF-8.
    for (auto [path, shown] : cases)
        EXPECT_EQ(AbbreviatePath(path, 30), shown) << path;
    setenv("HOME", home.constData(), 1);
}

TEST_F(ShellTest, RecentFileListKeepsSixteenNewestFirstAndSurvivesARestart)
{
    CRecentFileList list(Settings::RecentFileSection, 16, 30);
    // Seventeen names in a list of sixteen push out the oldest, 1.log, leaving 17 down to 2.
    for (int i = 1; i <= 17; ++i)
        list.Add("/logs/" + std::to_string(i) + ".log");
    // A name already in the list moves to the front instead of appearing twice. The order is now
    // 5, 17, 16 down to 6, then 4, 3, 2, so index 9 holds 9.log.
    list.Add("/logs/5.log");
    ASSERT_EQ(list.GetCount(), 16);
    EXPECT_EQ(list[0], "/logs/5.log");
    EXPECT_EQ(list[1], "/logs/17.log");
    EXPECT_EQ(list[15], "/logs/2.log");
    // The "&" marks the menu's access key: the first entry uses its digit, the tenth uses 0, and
    // the eleventh has none.
    EXPECT_EQ(list.GetMenuText(0), "&1 /logs/5.log");
    EXPECT_EQ(list.GetMenuText(9), "1&0 /logs/9.log");
    EXPECT_EQ(list.GetMenuText(10), "11 /logs/8.log");
    list.Add("/logs/R&D.log");
    // An ampersand in a path is doubled for the menu only; the list itself keeps the plain path,
    // as the reread below shows.
    EXPECT_EQ(list.GetMenuText(0), "&1 /logs/R&&D.log");

    list.WriteList();
    // A second list object plays the part of the restarted program: it knows only what WriteList
    // stored.
    CRecentFileList again(Settings::RecentFileSection, 16, 30);
    again.ReadList();
    ASSERT_EQ(again.GetCount(), 16);
    EXPECT_EQ(again[0], "/logs/R&D.log");
    EXPECT_EQ(again[15], "/logs/3.log");
}

TEST_F(ShellTest, TemplateOpensReopensAndKeepsTheDocumentWhenAnOpenFails)
{
    CSingleDocTemplate* tpl = PlainTemplate();
    m_app.LoadStdProfileSettings(16);
    std::string a = PathOf("a.txt");
    std::ofstream(a) << "x\r\n";

    // A null path makes an untitled document together with the frame. The later opens reuse this
    // frame, so its title can be followed through the whole test.
    ASSERT_NE(tpl->OpenDocumentFile(nullptr, false), nullptr);
    CFrameWnd* frame = tpl->GetFrame();
    EXPECT_EQ(m_app.m_pMainWnd, frame);
    EXPECT_EQ(AfxGetMainWnd(), frame);
    EXPECT_EQ(frame->windowTitle(), "Zabo - zabo");

    auto* doc = static_cast<CountingDoc*>(m_app.OpenDocumentFile(a.c_str()));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->m_nLoads, 1);
    EXPECT_EQ(frame->windowTitle(), "a.txt - zabo");
    EXPECT_EQ((*m_app.GetRecentFileList())[0], a);

    // The file already open, under another name: read again, keeping its name.
    std::string other = PathOf("link.txt");
    // The link resolves to a.txt, so opening it must return the same document object and raise its
    // load count to 2.
    ASSERT_TRUE(QFile::link(QString::fromStdString(a), QString::fromStdString(other)));
    EXPECT_EQ(m_app.OpenDocumentFile(other.c_str()), doc);
    EXPECT_EQ(doc->m_nLoads, 2);
    EXPECT_EQ(doc->GetPathName(), a);
    EXPECT_EQ(frame->windowTitle(), "a.txt - zabo");

    // The failed open returns null and shows one message box, while the document and the title
    // stay those of a.txt.
    EXPECT_EQ(m_app.OpenDocumentFile(PathOf("missing.txt").c_str()), nullptr);
    EXPECT_EQ(m_messages.boxes.size(), 1u);
    EXPECT_EQ(doc->GetPathName(), a);
    EXPECT_EQ(frame->windowTitle(), "a.txt - zabo");
}

}  // namespace

// The desktop's default handler may take long to tell: the first About box
// shows at once, greyed, and its button comes alive when the answer comes.
TEST_F(ShellTest, FirstAboutBoxShowsWhileTheBrowserIsLookedUp)
{
    const std::string bin = PathOf("bin"), gate = PathOf("gate");
    QDir().mkpath(QString::fromStdString(bin));
    QDir().mkpath(m_xdg.Path() + "/data/applications");
    // This xdg-mime answers only once the gate file exists, so the lookup cannot finish before the
    // test has seen the greyed button.
    std::ofstream(bin + "/xdg-mime") << "#!/bin/sh\nwhile [ ! -e '" << gate << "' ]; do sleep 0.02; done\n"
                                     << "echo slow.desktop\n";
    std::ofstream(bin + "/slowbrowser") << "#!/bin/sh\n";
    QFile::setPermissions(QString::fromStdString(bin + "/xdg-mime"), QFile::ReadOwner | QFile::ExeOwner);
    QFile::setPermissions(QString::fromStdString(bin + "/slowbrowser"), QFile::ReadOwner | QFile::ExeOwner);
    std::ofstream(m_xdg.Path().toStdString() + "/data/applications/slow.desktop")
        << "[Desktop Entry]\nExec=slowbrowser %u\n";
    const QByteArray path = qgetenv("PATH"), browser = qgetenv("BROWSER");
    // The test's directory goes first in PATH so that its xdg-mime is found before the system's.
    qputenv("PATH", QByteArray::fromStdString(bin) + ":" + path);
    qunsetenv("BROWSER");

    bool greyedAtFirst = false, aliveLater = false;
    // OnAppAbout does not return until its box is closed, so the checks are queued beforehand and
    // run inside the box's own event loop. The captured locals outlive that loop.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        auto* home = box->findChild<QPushButton*>("1000");
        greyedAtFirst = home && !home->isEnabled();
        // Creating the gate file lets the script print its answer; from here on the button may
        // become enabled.
        std::ofstream(gate) << "open";
        aliveLater = WaitUntil([home] { return home->isEnabled(); }, 20000);
        // Closing the box ends the modal loop and lets OnAppAbout return.
        box->reject();
    });
    m_app.OnAppAbout();
    qputenv("PATH", path);
    // qgetenv returns a null array for an unset variable, so BROWSER is restored only if it was
    // set before.
    if (!browser.isNull())
        qputenv("BROWSER", browser);
    EXPECT_TRUE(greyedAtFirst);
    EXPECT_TRUE(aliveLater);
}
