// Every setting full of garbage: wrong types, huge and negative numbers,
// empty and 10 KB texts. The real program starts with a file, settles, is
// closed by SIGTERM as a desktop session would close it, and must exit
// normally; what it writes back is sound, falling back to the defaults where
// the stored value was unusable.
#include <gtest/gtest.h>

#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "tests/support/file_contents.h"
#include "res/resource.h"
#include "platform/frame.h"
#include "tests/support/message_recorder.h"
#include "platform/profile.h"
#include "tests/support/gui_env.h"
#include "view/rule_store.h"
#include "view/vu.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

struct Garbage {
    const char* name;
    QVariant value;
    bool number;  // the face stays a real one, so that the garbage size is tried
};

void PrintTo(const Garbage& g, std::ostream* os) { *os << g.name; }

const Garbage kGarbage[] = {
    {"text", QStringLiteral("abc"), false},
    {"list", QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}, false},
    {"beyond_64_bits", QStringLiteral("99999999999999999999"), true},
    {"int_max", QStringLiteral("2147483647"), true},
    {"int_min", QStringLiteral("-2147483648"), true},
    {"minus_one", QStringLiteral("-1"), true},
    {"empty", QString(), false},
    {"ten_kb_digits", QString(10240, u'7'), true},
    {"ten_kb_text", QString(10240, u'x'), false},
};

const Settings::IntKey kIntKeys[] = {Settings::AutoScroll, Settings::Beep, Settings::LineNumber, Settings::Forget,
                                     Settings::InstanceCount, Settings::PointSize, Settings::MatchListBookmarks};

// The integer the program reads from a stored text, if it reads one.
std::optional<int> AsInt(const QVariant& v)
{
    if (v.metaType().id() == QMetaType::QStringList)
        return std::nullopt;
    bool ok = false;
    const long long n = v.toString().trimmed().toLongLong(&ok);
    if (!ok || n < INT_MIN || n > INT_MAX)
        return std::nullopt;
    return static_cast<int>(n);
}

std::string Key(const char* section, const std::string& key) { return std::string(section) + "/" + key; }

// The window rectangle saved at exit: four numbers, a window of a usable
// size near the screen.
void ExpectUsableWindowRecord(QSettings& s, int instance)
{
    const std::string key = "Instance" + std::to_string(instance);
    const QString pos = s.value(QString::fromStdString(Key(Settings::WindowPos.section, key))).toString();
    const QStringList parts = pos.split(u' ');
    ASSERT_EQ(parts.size(), 4) << key << " = " << pos.left(80).toStdString();
    const int x = parts[0].toInt(), y = parts[1].toInt(), width = parts[2].toInt(), height = parts[3].toInt();
    EXPECT_LT(std::abs(x), 16384) << pos.toStdString();
    EXPECT_LT(std::abs(y), 16384) << pos.toStdString();
    EXPECT_GT(width, 0) << pos.toStdString();
    EXPECT_GT(height, 0) << pos.toStdString();
    EXPECT_LE(width, 16384) << pos.toStdString();
    EXPECT_LE(height, 16384) << pos.toStdString();
}

// The real program on a store of its own.
class ProgramOnStore : public ::testing::Test {
protected:
    std::string Ini() const { return m_dir.path().toStdString() + "/config/VelmorCorp/zabo.ini"; }

    void WriteGarbage(const Garbage& g)
    {
        const QVariant& v = g.value;
        QSettings s(QString::fromStdString(Ini()), QSettings::IniFormat);
        ASSERT_TRUE(s.isWritable());
        for (const auto& k : kIntKeys)
            s.setValue(QString::fromStdString(Key(k.section, k.key)), v);
        for (const auto& k : {Settings::FaceName, Settings::HomePage, Settings::HighlightRules, Settings::MatchHistory})
            s.setValue(QString::fromStdString(Key(k.section, k.key)), v);
        if (g.number)
            s.setValue(QString::fromStdString(Key(Settings::FaceName.section, Settings::FaceName.key)),
                       QString(kTestFace));
        // The window and find-dialog records of instance 0 and of the number
        // a usable counter hands out.
        for (int n : {0, AsInt(v).value_or(0)}) {
            s.setValue(QString::fromStdString(Key(Settings::WindowPos.section, "Instance" + std::to_string(n))), v);
            s.setValue(QString::fromStdString(Key(Settings::FindPlacement.section, "Find" + std::to_string(n))), v);
        }
        for (int i = 1; i <= 16; ++i)
            s.setValue(QString::fromStdString(Key(Settings::RecentFileSection, "File" + std::to_string(i))), v);
        s.setValue(QString::fromStdString(Key(Settings::ToolBarState, "State")), v);
        s.setValue(QString::fromStdString(Key(Settings::ToolBarState, "StatusBar")), v);
        s.sync();
        ASSERT_EQ(s.status(), QSettings::NoError);
    }

    // Starts the program on a small file, lets it settle, closes it with
    // SIGTERM; true when it exited normally with status 0.
    ::testing::AssertionResult RunAndClose()
    {
        const std::string file = m_dir.path().toStdString() + "/shown.txt";
        std::ofstream(file, std::ios::binary) << "first line\r\nsecond line\r\n";
        const std::string before = FileContents(Ini());
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string var = *e;
            if (var.rfind("XDG_", 0) != 0 && var.rfind("QT_QPA_PLATFORM=", 0) != 0
                && var.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) != 0)
                env.push_back(var);
        }
        const std::string base = m_dir.path().toStdString();
        env.push_back("XDG_CONFIG_HOME=" + base + "/config");
        env.push_back("XDG_DATA_HOME=" + base + "/data");
        env.push_back("QT_QPA_PLATFORM=offscreen");
        // No session bus: the program runs on without automation.
        env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + base + "/no-bus");
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = ZABO_BINARY;
        std::vector<char*> argv{program.data(), const_cast<char*>(file.c_str()), nullptr};
        // Its output goes to a log that a failure shows.
        const std::string log = base + "/zabo.log";
        posix_spawn_file_actions_t io;
        posix_spawn_file_actions_init(&io);
        posix_spawn_file_actions_addopen(&io, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&io, 1, 2);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, program.c_str(), &io, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&io);
        if (spawned != 0)
            return ::testing::AssertionFailure() << "cannot start " << program;
        auto failure = [&log] {
            return ::testing::AssertionFailure() << "program output:\n" << FileContents(log).substr(0, 4000) << "\n";
        };

        // Settled: start-up has rewritten the store (the instance counter),
        // then had a moment to show and paint the file.
        int status = 0;
        bool exited = false;
        auto reap = [&] {
            if (!exited && waitpid(pid, &status, WNOHANG) == pid)
                exited = true;
            return exited;
        };
        for (int i = 0; i < 3000 && FileContents(Ini()) == before && !reap(); ++i)
            std::this_thread::sleep_for(10ms);
        for (int i = 0; i < 50 && !reap(); ++i)
            std::this_thread::sleep_for(10ms);
        if (exited)
            return failure() << "ended by itself, status " << status;
        kill(pid, SIGTERM);
        for (int i = 0; i < 3000 && !reap(); ++i)
            std::this_thread::sleep_for(10ms);
        if (!exited) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return failure() << "did not close after SIGTERM (a message box, or a hang)";
        }
        if (WIFSIGNALED(status))
            return failure() << "killed by signal " << WTERMSIG(status);
        if (WEXITSTATUS(status) != 0)
            return failure() << "exit status " << WEXITSTATUS(status);
        return ::testing::AssertionSuccess();
    }

    QTemporaryDir m_dir;
};

class SettingsGarbage : public ProgramOnStore, public ::testing::WithParamInterface<Garbage> {};

TEST_P(SettingsGarbage, ProgramStartsAndWritesSoundValuesBack)
{
    const Garbage& g = GetParam();
    WriteGarbage(g);
    ASSERT_TRUE(RunAndClose());

    QSettings s(QString::fromStdString(Ini()), QSettings::IniFormat);
    auto readInt = [&](const char* section, const std::string& key) {
        return AsInt(s.value(QString::fromStdString(Key(section, key))));
    };
    const std::optional<int> stored = AsInt(g.value);
    // The options written at exit: what was read, or the default where it could not be.
    for (const auto& k : {Settings::AutoScroll, Settings::Beep, Settings::LineNumber, Settings::Forget}) {
        SCOPED_TRACE(k.key);
        const std::optional<int> now = readInt(k.section, k.key);
        ASSERT_TRUE(now.has_value()) << "not an integer";
        EXPECT_EQ(*now, stored.value_or(k.def));
    }
    // The counter is back where the instance found it; one that cannot be
    // raised any further counts as absent.
    const int count = stored && *stored != INT_MAX ? *stored : 0;
    EXPECT_EQ(readInt(Settings::InstanceCount.section, Settings::InstanceCount.key), count);
    if (stored.value_or(Settings::Forget.def) == 0)
        ExpectUsableWindowRecord(s, count);
}

constexpr auto kName = [](const auto& info) { return std::string(info.param.name); };

INSTANTIATE_TEST_SUITE_P(Values, SettingsGarbage, ::testing::ValuesIn(kGarbage), kName);

// The same start-up in this process, where message boxes can be seen: the
// only one garbage may bring is the font's, once.
class StartUpOnGarbage : public ProgramOnStore, public WithGuiApp, public ::testing::WithParamInterface<Garbage> {};

TEST_P(StartUpOnGarbage, OnlyAnUnusableFontIsReported)
{
    const Garbage& g = GetParam();
    WriteGarbage(g);
    const std::string base = m_dir.path().toStdString();
    setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + base + "/no-bus").c_str(), 1);
    MessageRecorder boxes;
    {
        CApp app;
        ASSERT_TRUE(app.InitInstance());
        QCoreApplication::processEvents();
        // The find dialog reads its placement when it opens.
        app.m_pMainWnd->GetActiveView()->OnCmdMsg(ID_EDIT_FIND, nullptr);
        QCoreApplication::processEvents();
        app.m_pMainWnd->close();
        app.ExitInstance();
    }
    // A size of the store that is a number but no font size, or a face that is none.
    const std::optional<int> size = AsInt(g.value);
    const bool fontUnusable = !g.number || (size && (*size <= 0 || *size > 100000));
    std::vector<std::string> want;
    if (fontUnusable)
        want.push_back("couldn't create font");
    std::vector<std::string> got;
    for (const auto& box : boxes.boxes)
        got.push_back(box.text.substr(0, 200));
    EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(Values, StartUpOnGarbage, ::testing::ValuesIn(kGarbage), kName);

// Colour rules that are garbage or cannot compile: the program paints with
// the rules that can, and says nothing about the others.
struct RuleGarbage {
    const char* name;
    std::string stored;
    size_t rules;  // the rules read
};

void PrintTo(const RuleGarbage& g, std::ostream* os) { *os << g.name; }

std::string Repeated(const std::string& line, int n)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += line + "\n";
    return text;
}

const RuleGarbage kRuleGarbage[] = {
    {"uncompilable", "line regex case #000000 #ffffff [\nline pcre2 nocase #000000 #ffffff (\n"
                     "match regex case #000000 #ffffff \\\nline text case #000000 #ffffff line", 4},
    {"pathological", "match pcre2 case #000000 #ffffff (.*)*(.*)*(.*)*x\nline pcre2 case #000000 #ffffff (a|a?)+$", 2},
    {"thousands", Repeated("match text nocase #102030 #405060 e", 5000), kMaxColourRules},
    {"half_rules", "line text\nmatch\n#ffffff\nline text case #000000", 0},
    {"binary", "line text case #000000 #ffffff \xff\xfe\x80\x81\n\x01\x02\x7f", 1},
};

class RulesGarbage : public ProgramOnStore, public WithGuiApp, public ::testing::WithParamInterface<RuleGarbage> {};

TEST_P(RulesGarbage, ProgramPaintsWithTheRulesItCanAndNoMessage)
{
    {
        QSettings s(QString::fromStdString(Ini()), QSettings::IniFormat);
        s.setValue(QString::fromStdString(Key(Settings::HighlightRules.section, Settings::HighlightRules.key)),
                   QString::fromLatin1(GetParam().stored.data(), static_cast<qsizetype>(GetParam().stored.size())));
    }
    ASSERT_TRUE(RunAndClose());
    const std::string base = m_dir.path().toStdString();
    setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + base + "/no-bus").c_str(), 1);
    const std::string file = base + "/shown.txt";
    MessageRecorder boxes;
    {
        CApp app;
        ASSERT_TRUE(app.InitInstance());
        ASSERT_TRUE(app.OpenDocumentFile(file.c_str()));
        auto* view = dynamic_cast<CVu*>(app.m_pMainWnd->GetActiveView());
        ASSERT_TRUE(view);
        view->Invalidate(false);
        view->UpdateWindow();
        EXPECT_EQ(CRuleStore::Instance().Rules().size(), GetParam().rules);
        app.m_pMainWnd->close();
        app.ExitInstance();
    }
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text;
}

INSTANTIATE_TEST_SUITE_P(Rules, RulesGarbage, ::testing::ValuesIn(kRuleGarbage), kName);

// Window rectangles of instance 0 that are no rectangle a screen can show.
const Garbage kRectangles[] = {
    {"largest", QStringLiteral("2147483647 2147483647 2147483647 2147483647"), false},
    {"smallest", QStringLiteral("-2147483648 -2147483648 -2147483648 -2147483648"), false},
    {"empty_area", QStringLiteral("0 0 0 0"), false},
    {"negative_size", QStringLiteral("10 10 -300 -200"), false},
    {"far_off_screen", QStringLiteral("-100000 900000 400 300"), false},
    {"too_few", QStringLiteral("1 2 3"), false},
    {"ten_kb", QString(10240, u'9'), false},
};

class WindowRecordGarbage : public ProgramOnStore, public ::testing::WithParamInterface<Garbage> {};

TEST_P(WindowRecordGarbage, WindowComesUpUsableAndItsRecordIsRewritten)
{
    {
        QSettings s(QString::fromStdString(Ini()), QSettings::IniFormat);
        s.setValue(QString::fromStdString(Key(Settings::WindowPos.section, "Instance0")), GetParam().value);
    }
    ASSERT_TRUE(RunAndClose());
    QSettings s(QString::fromStdString(Ini()), QSettings::IniFormat);
    ExpectUsableWindowRecord(s, 0);
}

INSTANTIATE_TEST_SUITE_P(Rectangles, WindowRecordGarbage, ::testing::ValuesIn(kRectangles), kName);

}  // namespace
