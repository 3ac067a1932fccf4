// The spool's folder, its file, and the sweep of spools whose windows are
// gone, on real folders.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/spool.h"

namespace {

// lstat looks at the link itself, so a symlink counts as existing even when its target is gone. A
// failed call of whatever kind reads as absent.
bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

mode_t Mode(const std::string& path)
{
    struct stat st {};
    ::lstat(path.c_str(), &st);
    // Keeps the setuid, setgid and sticky bits with the permissions. A path that can't be read
    // leaves st zeroed and gives 0, which matches no mode expected here.
    return st.st_mode & 07777;
}

// A pid that no process has: a child that has ended and been reaped.
pid_t GonePid()
{
    // Until waitpid reaps it, the ended child is a zombie and its pid still counts as in use.
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

void Touch(const std::string& path)
{
    ::close(::open(path.c_str(), O_WRONLY | O_CREAT, 0600));
}

class SpoolTest : public ::testing::Test {
protected:
    SpoolTest() : m_base(m_dir.path().toStdString())
    {
        for (const char* variable : kVariables)
            if (const char* value = std::getenv(variable))
                m_saved[variable] = value;
    }
    ~SpoolTest() override
    {
        // operator[] yields an empty string for a variable the constructor found unset, and SetEnv
        // turns that back into unsetenv.
        for (const char* variable : kVariables)
            SetEnv(variable, m_saved[variable]);
    }
    static void SetEnv(const char* variable, const std::string& value)
    {
        if (value.empty())
            ::unsetenv(variable);
        else
            ::setenv(variable, value.c_str(), 1);
    }

    static constexpr const char* kVariables[] = {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME"};
    QTemporaryDir m_dir;
    // Must stay declared after m_dir: members are initialised in declaration order and this one
    // reads m_dir's path.
    std::string m_base;
    std::map<std::string, std::string> m_saved;
};

TEST_F(SpoolTest, SweepRemovesOnlySpoolsWhoseWindowIsGone)
{
    const std::string folder = m_base + "/spools";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string gone = std::to_string(GonePid()), live = std::to_string(::getpid());
    const std::string outside = m_base + "/outside";
    Touch(outside);
    struct Entry {
        std::string name;
        bool removed;
    };
    const std::vector<Entry> entries = {
        {"stdin-" + gone + "-0123", true},
        {"stdin-" + gone + "-locked", false},   // a window in another pid namespace holds it
        {"stdin-" + live + "-0123", false},     // being made by a window that runs
        {"stdin-" + gone + "-link", false},     // no spool of ours makes a link
        {"stdin-" + gone + "-folder", false},
        {"stdin-x-0123", false},
        {"notes.txt", false},
    };
    int held = -1;
    for (const Entry& e : entries) {
        const std::string path = folder + "/" + e.name;
        if (e.name.ends_with("-link")) {
            ASSERT_EQ(::symlink(outside.c_str(), path.c_str()), 0);
        } else if (e.name.ends_with("-folder")) {
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        } else {
            Touch(path);
            if (e.name.ends_with("-locked")) {
                // flock belongs to this open of the file, so another open conflicts with it even
                // within one process. The descriptor has to stay open until the first sweep is
                // over.
                held = ::open(path.c_str(), O_RDONLY);
                ASSERT_EQ(::flock(held, LOCK_EX), 0);
            }
        }
    }
    SweepSpools(folder);
    for (const Entry& e : entries)
        EXPECT_EQ(Exists(folder + "/" + e.name), !e.removed) << e.name;
    // The link's target survives too.
    EXPECT_TRUE(Exists(outside));
    ::close(held);

    // In a folder that others may write to, nothing is touched.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    // The lock went with close(held) and the pid in the name is gone, so only the folder's mode
    // now keeps this spool from being removed.
    SweepSpools(folder);
    EXPECT_TRUE(Exists(folder + "/stdin-" + gone + "-locked"));
}

TEST_F(SpoolTest, FolderIsTheRuntimeFoldersOrElseTheCachesAndOnlyTheUsers)
{
    const std::string run = m_base + "/run", cache = m_base + "/cache";
    ASSERT_EQ(::mkdir(run.c_str(), 0700), 0);
    struct Case {
        const char* what;
        std::string runtime;
        mode_t runtimeMode;
        std::string folder;
    };
    const Case cases[] = {
        {"the runtime folder", run, 0700, run + "/zabo"},
        {"no runtime folder", "", 0700, cache + "/zabo"},
        {"a runtime folder others may enter", run, 0755, cache + "/zabo"},
        {"a relative runtime folder", "run", 0700, cache + "/zabo"},
        {"a runtime folder that is missing", m_base + "/missing", 0700, cache + "/zabo"},
    };
    SetEnv("XDG_CACHE_HOME", cache);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::chmod(run.c_str(), c.runtimeMode), 0);
        SetEnv("XDG_RUNTIME_DIR", c.runtime);
        EXPECT_EQ(SpoolFolder(), c.folder);
        // The cache folder was never created, so the second case needs the parent made as well.
        // Later cases find cache/zabo in place and must still succeed.
        ASSERT_TRUE(MakeSpoolFolder(c.folder));
        EXPECT_EQ(Mode(c.folder), 0700u);
    }

    // A zabo folder that is a link, or open to others, is not used.
    const std::string mine = m_base + "/planted";
    ASSERT_EQ(::mkdir(mine.c_str(), 0700), 0);
    ASSERT_EQ(::rmdir((run + "/zabo").c_str()), 0);
    // The target is the user's own 0700 folder and run is back at 0700 after the last case, so
    // being a link is the only ground for refusal.
    ASSERT_EQ(::symlink(mine.c_str(), (run + "/zabo").c_str()), 0);
    EXPECT_FALSE(MakeSpoolFolder(run + "/zabo"));
    ASSERT_EQ(::unlink((run + "/zabo").c_str()), 0);
    ASSERT_EQ(::mkdir((run + "/zabo").c_str(), 0700), 0);
    ASSERT_EQ(::chmod((run + "/zabo").c_str(), 0777), 0);
    // Cleared so that the EPERM checked below can't be left over from an earlier call.
    errno = 0;
    EXPECT_FALSE(MakeSpoolFolder(run + "/zabo"));
    EXPECT_EQ(errno, EPERM);
}

TEST_F(SpoolTest, SpoolIsANewFileOfTheUsersAloneLockedWhileItLives)
{
    // With no mask, the 0600 checked below must come from Create itself and not from the caller's
    // umask.
    const mode_t umaskWas = ::umask(0);
    CSpool a, b;
    ASSERT_TRUE(a.Create(m_base));
    ASSERT_TRUE(b.Create(m_base));
    ::umask(umaskWas);
    EXPECT_NE(a.Path(), b.Path());
    // rfind with position 0 can match only at the very start, so 0 means the path has this prefix.
    EXPECT_EQ(a.Path().rfind(m_base + "/stdin-" + std::to_string(::getpid()) + "-", 0), 0u) << a.Path();
    EXPECT_EQ(Mode(a.Path()), 0600u);
    const int other = ::open(a.Path().c_str(), O_RDONLY);
    // LOCK_NB makes the attempt fail at once; without it the test would wait forever on a lock its
    // own process holds.
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
    EXPECT_EQ(::write(a.Fd(), "x", 1), 1);

    // Copied first, as the name is still needed after Remove.
    const std::string path = a.Path();
    a.Remove();
    EXPECT_FALSE(Exists(path));
    EXPECT_TRUE(Exists(b.Path()));

    // Nowhere to make it: the guard's answer is kept.
    CSpool c;
    EXPECT_FALSE(c.Create(m_base + "/missing"));
    EXPECT_EQ(c.Failure().error, ENOENT);
}

}  // namespace
