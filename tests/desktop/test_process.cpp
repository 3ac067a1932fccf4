/*
 * Starts real programs from command lines, turns Exec lines of desktop entries into command lines,
 * and looks up the browser command in a desktop setup built for the test. The fixture lays out
 * configuration, data and program folders in a temporary directory and points the environment at
 * them. A test then writes the default handler and its entry before it asks for the command, and
 * the answer arrives through an event loop. The environment belongs to the whole process, so each
 * change goes through an object that undoes it when the test ends.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "tests/support/message_recorder.h"
#include "tests/support/test_files.h"
#include "desktop/desktopentry.h"
#include "desktop/process.h"

namespace {

// Sets or unsets environment variables and puts them back when it ends.
class ScopedEnv {
public:
    void Set(const char* name, std::optional<std::string> value)
    {
        // Only the first Set of a name saves the old value, so a test may set BROWSER many times
        // and still get back what was there before it.
        if (!m_saved.count(name)) {
            const char* old = std::getenv(name);
            // nullopt records a variable that was unset, which differs from one set to an empty
            // string.
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        // Set finds each name already saved here, so it adds nothing to the map while the loop
        // walks it.
        for (auto& [name, value] : m_saved)
            Set(name.c_str(), value);
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

// The command LookUpBrowserCommand answers, waited for in an event loop.
std::string LookedUpBrowserCommand()
{
    // QCoreApplication keeps a reference to argc and uses argv for its whole life, so they are
    // static like the application, which is made once and shared by later calls.
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    std::optional<std::string> answer;
    {
        // The context ends with this inner block, before answer, which the callback writes by
        // reference.
        QObject context;
        LookUpBrowserCommand(&context, [&answer](const std::string& command) { answer = command; });
        EXPECT_FALSE(answer) << "answered before returning";
        QElapsedTimer waited;
        waited.start();
        // Gives up after 30 seconds, so a lookup that never answers fails as "(no answer)" and is
        // not mistaken for the empty command that means no browser.
        while (!answer && waited.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return answer.value_or("(no answer)");
}

}  // namespace

TEST(RunCommand, StartsTheProgramWithQuotedArguments)
{
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    MessageRecorder rec;
    std::string command = "touch \"" + d + "/with blank\"\t" + d + "/second";
    EXPECT_EQ(RunCommand(command.c_str()), 1);
    // Not checked at once, as the child may still be running when RunCommand returns.
    EXPECT_TRUE(AppearsSoon(d + "/with blank"));
    EXPECT_TRUE(AppearsSoon(d + "/second"));
    EXPECT_TRUE(rec.boxes.empty());
}

TEST(RunCommand, FailureReportsTheCommandLineAndErrno)
{
    QTemporaryDir dir;
    const std::string plain = dir.path().toStdString() + "/plain.txt";
    WriteFile(plain, "not a program\n");
    // Code 2 is ENOENT and 13 is EACCES, the latter for a file without execute permission. A blank
    // command is still tried and reported, so its message starts with two blanks. An open quote
    // gives the message about the quote and no error code.
    struct Case {
        std::string command;
        std::string message;
    } cases[] = {
        {"zabo-no-such-program --flag", "zabo-no-such-program --flag を実行できません (error code 2)"},
        {"/no/such/dir/prog", "/no/such/dir/prog を実行できません (error code 2)"},
        {plain, plain + " を実行できません (error code 13)"},
        {" ", "  を実行できません (error code 2)"},
        {"\"unclosed", "end \" missing"},
    };
    for (const Case& c : cases) {
        MessageRecorder rec;
        EXPECT_EQ(RunCommand(c.command.c_str()), 0) << c.command;
        ASSERT_EQ(rec.boxes.size(), 1u) << c.command;
        EXPECT_EQ(rec.boxes[0].text, c.message);
        EXPECT_EQ(rec.boxes[0].type, MB_ICONHAND);
    }
}

TEST(DesktopEntry, ExecLineBecomesACommandLine)
{
    // %u and %U become %1, %% becomes %, and the other field codes vanish with their argument, but
    // a %u inside quotes stays as written. Quotes come back only around an argument with a blank,
    // so "/opt/My Browser/run" keeps them and "\$HOME" becomes $HOME. An empty command means the
    // line was refused.
    struct Case {
        const char* exec;
        const char* command;
    } cases[] = {
        {"firefox %u", "firefox %1"},
        {"browser --new-window %U", "browser --new-window %1"},
        {"browser %i %c %k %f %F --url=%u", "browser --url=%1"},
        {"\"/opt/My Browser/run\" --flag \"%u\"", "\"/opt/My Browser/run\" --flag %u"},
        {"env A=100%% browser %u", "env A=100% browser %1"},
        {"\"/opt/a\\\\b\" \"\\$HOME\"", "/opt/a\\b $HOME"},
        {"browser\t  %u  ", "browser %1"},
        {"browser", "browser"},
        {"\"/opt/b\" \"open", ""},          // a quote left open
        {"browser \"say \\\"hi\\\"\"", ""},  // an argument a command line cannot carry
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExecToCommandLine(c.exec), c.command) << c.exec;
}

class BrowserCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = m_dir.path().toStdString();
        for (const char* sub : {"/config", "/configdirs", "/data/applications", "/datadirs/applications"})
            QDir().mkpath(QString::fromStdString(m_root + sub));
        m_env.Set("XDG_CONFIG_HOME", m_root + "/config");
        m_env.Set("XDG_CONFIG_DIRS", m_root + "/configdirs");
        m_env.Set("XDG_DATA_HOME", m_root + "/data");
        m_env.Set("XDG_DATA_DIRS", m_root + "/datadirs");
        // The generic lookup of mimeapps.list, whatever desktop runs the tests.
        for (const char* name : {"BROWSER", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                 "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "LXQT_SESSION_CONFIG",
                                 "DISPLAY", "DBUS_SESSION_BUS_ADDRESS"})
            m_env.Set(name, std::nullopt);
        // xdg-mime names only handlers whose program is installed.
        QDir().mkpath(QString::fromStdString(m_root + "/bin"));
        for (const char* program : {"fakebrowser", "otherbrowser"}) {
            std::string path = m_root + "/bin/" + program;
            WriteFile(path, "#!/bin/sh\n");
            ::chmod(path.c_str(), 0755);
        }
        const char* path = std::getenv("PATH");
        // Put in front of the old PATH instead of replacing it, because the lookup still needs the
        // system's xdg-mime.
        m_env.Set("PATH", m_root + "/bin:" + (path ? path : "/usr/bin:/bin"));
    }
    void WriteEntry(const std::string& relative, const std::string& exec)
    {
        WriteFile(m_root + relative, "[Desktop Entry]\nExec=" + exec + "\n");
    }
    void SetDefaultHandler(const std::string& id)
    {
        // Each other.desktop is a decoy: one is an added association and one belongs to text/html.
        // Only the http line under Default Applications names the handler.
        WriteFile(m_root + "/config/mimeapps.list",
                  "[Added Associations]\nx-scheme-handler/http=other.desktop;\n\n"
                  "[Default Applications]\ntext/html=other.desktop\nx-scheme-handler/http=" + id + ";\n");
    }
    // Members end in reverse order, so m_env restores the variables before m_dir removes the
    // folder they point to.
    QTemporaryDir m_dir;
    std::string m_root;
    ScopedEnv m_env;
};

TEST_F(BrowserCommand, BrowserVariableComesFirst)
{
    SetDefaultHandler("fake.desktop");
    WriteEntry("/data/applications/fake.desktop", "fakebrowser %u");
    // The value is a list parted by colons whose first entry that is not empty wins, so ":only"
    // gives "only". %s marks the address and becomes %1.
    struct Case {
        const char* value;
        const char* command;
    } cases[] = {
        {"mybrowser --new-tab", "mybrowser --new-tab"},
        {"mybrowser --open %s", "mybrowser --open %1"},
        {"first %s:second", "first %1"},
        {":only", "only"},
    };
    for (const Case& c : cases) {
        m_env.Set("BROWSER", c.value);
        EXPECT_EQ(LookedUpBrowserCommand(), c.command) << c.value;
    }
    // A variable that is set but empty counts as absent, and the handler prepared above answers.
    m_env.Set("BROWSER", "");
    EXPECT_EQ(LookedUpBrowserCommand(), "fakebrowser %1");
}

TEST_F(BrowserCommand, ExecLineOfTheDefaultHandler)
{
    SetDefaultHandler("fake-browser.desktop");
    // The data home wins over the data dirs; only the entry group's Exec counts.
    WriteEntry("/datadirs/applications/fake-browser.desktop", "otherbrowser %u");
    const std::string home = m_root + "/data/applications/fake-browser.desktop";
    // The \s escape becomes a blank, so that argument keeps its quotes, and %i is dropped. The
    // localized Exec and the one in the action group must be ignored.
    WriteFile(home, "[Desktop Entry]\n# comment\nName=Fake\nExec=fakebrowser \"--title=a\\sb\" %i %U\n"
                    "Exec[de]=nicht %u\n[Desktop Action new-window]\nExec=fakebrowser --new-window %u\n");
    EXPECT_EQ(LookedUpBrowserCommand(), "fakebrowser \"--title=a b\" %1");

    QFile::remove(QString::fromStdString(home));
    EXPECT_EQ(LookedUpBrowserCommand(), "otherbrowser %1");

    // A vendor prefix may name a subfolder.
    SetDefaultHandler("vendor-web.desktop");
    QDir().mkpath(QString::fromStdString(m_root + "/data/applications/vendor"));
    WriteEntry("/data/applications/vendor/web.desktop", "fakebrowser --vendor %u");
    EXPECT_EQ(LookedUpBrowserCommand(), "fakebrowser --vendor %1");
}

TEST_F(BrowserCommand, EmptyWhenThereIsNone)
{
    EXPECT_EQ(LookedUpBrowserCommand(), "");  // no default handler

    SetDefaultHandler("missing.desktop");
    EXPECT_EQ(LookedUpBrowserCommand(), "");  // its entry is not installed

    SetDefaultHandler("long.desktop");
    // The Exec line comes to 12 + 520 + 3 = 535 bytes.
    WriteEntry("/data/applications/long.desktop", "fakebrowser " + std::string(520, 'b') + " %u");
    EXPECT_EQ(LookedUpBrowserCommand(), "");  // beyond a command line

    SetDefaultHandler("fake.desktop");
    WriteEntry("/data/applications/fake.desktop", "fakebrowser %u");
    // Shows that this setup works, so that the empty answer below can only come from the change of
    // PATH.
    ASSERT_EQ(LookedUpBrowserCommand(), "fakebrowser %1");
    m_env.Set("PATH", m_root + "/bin");  // xdg-mime is not installed
    EXPECT_EQ(LookedUpBrowserCommand(), "");
}
