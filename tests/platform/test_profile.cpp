/*
 * Tests the settings store as an INI file shared by several running instances and by Qt's own
 * settings class. The tests call the profile functions and then look at the file itself, or change
 * it behind their back, to show that reads follow the file and writes keep what others stored.
 * Changes that depend on the old value go through UpdateProfileInt, which has to hold up against
 * other processes, a held lock and a batch that writes only at its end. Every test works in a
 * temporary configuration folder of its own.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "tests/support/file_contents.h"
#include "platform/profile.h"

namespace {

class Profile : public ::testing::Test {
protected:
    // Must run before any profile call of the test, since the store's path is derived from this
    // variable.
    void SetUp() override { setenv("XDG_CONFIG_HOME", m_dir.path().toLocal8Bit().constData(), 1); }
    std::string FileText() { return FileContents(ProfilePath()); }
    std::string LockPath() { return m_dir.path().toStdString() + "/VelmorCorp/zabo.lock"; }
    QTemporaryDir m_dir;
};

// Runs body in n child processes at once; true when all exited with 0.
template <typename Body>
bool InChildren(int n, Body body)
{
    std::vector<pid_t> children;
    for (int i = 0; i < n; ++i) {
        // The child leaves through _exit, so it neither goes on with the test run nor destroys the
        // fixture, which would delete the folder its siblings still use.
        pid_t pid = fork();
        if (pid == 0)
            _exit(body() ? 0 : 1);
        children.push_back(pid);
    }
    bool ok = true;
    for (pid_t pid : children) {
        int status = 0;
        // The earlier result stands last in the condition: put first, one failure would skip
        // waitpid for the remaining children.
        ok = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
    }
    return ok;
}

}  // namespace

TEST_F(Profile, CleanStoreGivesDefaults)
{
    EXPECT_EQ(GetProfileInt(Settings::LineNumber), 1);
    EXPECT_EQ(GetProfileInt(Settings::Beep), 0);
    EXPECT_EQ(GetProfileString(Settings::FaceName), "System");
    EXPECT_EQ(GetProfileString("WindowPos", "Instance0"), "");
}

TEST_F(Profile, WritesReachTheFileAtOnceAndOutsideEditsAreSeen)
{
    WriteProfileInt("Option", "Beep", 1);
    WriteProfileString("WindowPos", "Instance3", "-4 -4 1032 776");
    EXPECT_NE(FileText().find("Beep=1"), std::string::npos);
    EXPECT_EQ(GetProfileString("WindowPos", "Instance3"), "-4 -4 1032 776");

    // Another instance rewrites the file to the same size within the same
    // instant: nothing about the file tells the change but its bytes.
    struct stat before {};
    ASSERT_EQ(stat(ProfilePath().c_str(), &before), 0);
    std::string text = FileText();
    // Both replacements keep their length, so the size stays equal; the times are put back below.
    text.replace(text.find("Beep=1"), 6, "Beep=7");
    text.replace(text.find("-4 -4"), 5, "-5 -5");
    std::ofstream(ProfilePath(), std::ios::binary | std::ios::trunc) << text;
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, ProfilePath().c_str(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(stat(ProfilePath().c_str(), &after), 0);
    ASSERT_EQ(after.st_size, before.st_size);

    // The default of 5 is neither the old nor the new value, so a lost key would not pass for a
    // stale read.
    EXPECT_EQ(GetProfileInt("Option", "Beep", 5), 7);
    // A write of another key keeps the other instance's values.
    WriteProfileInt("Option", "LineNumber", 0);
    EXPECT_EQ(GetProfileString("WindowPos", "Instance3"), "-5 -5 1032 776");
    EXPECT_EQ(GetProfileInt("Option", "Beep", 5), 7);
}

TEST_F(Profile, GarbageIntegersReadAsTheDefault)
{
    // The whole text has to be a decimal integer in range: 12x is not read as 12, and 99999999999
    // exceeds a 32-bit int. Blanks around a number and a minus sign are accepted, as the last
    // check shows.
    const char* garbage[] = {"abc", "", "12x", "99999999999", "1.5", "0x10"};
    for (const char* g : garbage) {
        WriteProfileString("Font", "PointSize", g);
        EXPECT_EQ(GetProfileInt(Settings::PointSize), 110) << g;
    }
    WriteProfileString("Font", "PointSize", " -20 ");
    EXPECT_EQ(GetProfileInt(Settings::PointSize), -20);
}

// The file stays the one the Qt settings class reads and writes: texts that
// need quoting or escaping go both ways unchanged.
TEST_F(Profile, TextsRoundTripWithTheQtSettingsFormat)
{
    // The \x01 is a literal of its own because a hex escape would otherwise take in the digit 1
    // after it.
    const char* texts[] = {"plain",        "a, b,c",      " leading",   "trailing ", "@at",
                           "quote\"d",     "back\\slash", "semi;colon", "x=y",       "tab\there",
                           "line\nbreak",  "\x01" "1",    "日本語 ﾃｷｽﾄ", "%1 %20",    "",
                           "/home/u/a b.log"};
    const QString ini = QString::fromStdString(ProfilePath());
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(WriteProfileString(Settings::RecentFileSection, "File1", text));
        EXPECT_EQ(QSettings(ini, QSettings::IniFormat).value("Recent File List/File1").toString().toStdString(),
                  text);
        {
            // QSettings writes its pending change at the latest when it is destroyed, so the block
            // has to end before the value is read back.
            QSettings s(ini, QSettings::IniFormat);
            s.setValue("Recent File List/File2", QString::fromUtf8(text));
        }
        EXPECT_EQ(GetProfileString(Settings::RecentFileSection, "File2"), text);
    }
    // A list the Qt class wrote reads as its items joined.
    QSettings(ini, QSettings::IniFormat).setValue("Font/FaceName", QStringList{"a", "b c"});
    EXPECT_EQ(GetProfileString(Settings::FaceName), "a,b c");
}

TEST_F(Profile, AWriteReplacesTheFileWhole)
{
    WriteProfileString("Option", "HomePage", "https://one.example/");
    const std::string old = FileText();
    // A reader that opened the file before the write keeps the old file whole.
    int reader = open(ProfilePath().c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    // The new text is as long as the old. Written in place it would show through the open
    // descriptor; a new file put under the name leaves the reader on the old one.
    WriteProfileString("Option", "HomePage", "https://two.example/");
    std::string seen(old.size() + 64, '\0');
    seen.resize(static_cast<size_t>(pread(reader, seen.data(), seen.size(), 0)));
    close(reader);
    EXPECT_EQ(seen, old);
    EXPECT_EQ(GetProfileString("Option", "HomePage", ""), "https://two.example/");
    // No temporary file is left beside it.
    std::vector<std::string> names;
    for (const QString& name : QDir(m_dir.path() + "/VelmorCorp").entryList(QDir::Files))
        names.push_back(name.toStdString());
    // The lock file stays after a write; only the file used to build the new contents must be
    // gone.
    EXPECT_EQ(names, (std::vector<std::string>{"zabo.ini", "zabo.lock"}));
}

TEST_F(Profile, ConcurrentCountersLoseNoChange)
{
    constexpr int kProcesses = 8, kEach = 200;
    ASSERT_TRUE(InChildren(kProcesses, [] {
        for (int i = 0; i < kEach; ++i) {
            // Reading, changing and writing have to be one step: if two processes both read 7 and
            // both wrote 8, a count would be lost. The result must also count as success when the
            // old value is 0, as for the very first increment.
            if (!UpdateProfileInt("Instance", "Count", 0, [](int n) { return n + 1; }))
                return false;
        }
        return true;
    }));
    EXPECT_EQ(GetProfileInt("Instance", "Count", -1), kProcesses * kEach);
}

TEST_F(Profile, AWriterWaitsForTheLockHolder)
{
    // This first write also creates the lock file, which the open below does not do.
    WriteProfileInt("Instance", "Count", 5);
    int holder = open(LockPath().c_str(), O_RDWR);
    ASSERT_GE(holder, 0);
    // A flock lock belongs to the open file description, so it holds off the store's own
    // descriptor even within this process. Closing holder in the thread releases it.
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    std::thread release([holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        close(holder);
    });
    const auto start = std::chrono::steady_clock::now();
    // The result is the value before the change, 5, while 4 is what gets stored.
    EXPECT_EQ(UpdateProfileInt("Instance", "Count", 0, [](int n) { return n - 1; }), 5);
    // The thread's sleep may begin before start is taken, so somewhat less than the 300 ms is
    // asked for.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    release.join();
    EXPECT_EQ(GetProfileInt("Instance", "Count", -1), 4);
}

TEST_F(Profile, ABatchWritesOnceAndCountsAgainstTheValueStoredThen)
{
    WriteProfileInt("Instance", "Count", 3);
    const std::string before = FileText();
    {
        CProfileBatch batch;
        WriteProfileInt("Option", "Beep", 1);
        // The change is held as a function and applied again when the batch ends: the count is 3
        // here, the other instance makes it 4, and 4 - 1 leaves 3. Storing the result worked out
        // now would leave 2 and lose that instance.
        UpdateProfileInt("Instance", "Count", 1, [](int n) { return n - 1; });
        EXPECT_EQ(GetProfileInt("Option", "Beep", 0), 1);  // reads see what is held
        EXPECT_EQ(FileText(), before);
        // Another instance starts meanwhile.
        std::string text = before;
        text.replace(text.find("Count=3"), 7, "Count=4");
        std::ofstream(ProfilePath(), std::ios::binary | std::ios::trunc) << text;
    }
    EXPECT_EQ(GetProfileInt("Option", "Beep", 0), 1);
    EXPECT_EQ(GetProfileInt("Instance", "Count", -1), 3);
}
