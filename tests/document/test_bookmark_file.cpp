// Bookmarks saved and read back: which changes of the file keep them, state
// files that are damaged or another file's, the bound on how many are kept,
// where they go, and the keeper's writes after a burst of changes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "document/bookmark_file.h"
#include "document/bookmark_keeper.h"

namespace fs = std::filesystem;

namespace {

// Runs SaveBookmarks, LoadBookmarks and CBookmarkKeeper against real files in a temporary folder.
// A save or load is given the path and a freshly opened descriptor, so a case can rename, cut or
// replace the file in between and see which marks return. The state folder is compared before and
// after a save to find the state file it made, which the damage and pruning cases then edit by
// name. The keeper cases add a Qt event loop for the delayed write and check the result by loading
// it separately from the keeper.
QCoreApplication& App()
{
    // QCoreApplication refers to argc and argv for its whole life, so they are static like the
    // application itself.
    static int argc = 1;
    static char name[] = "zabo-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

std::string Lines(int n, const char* word = "line")
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += std::string(word) + " " + std::to_string(i) + "\n";
    return text;
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void AppendBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Overwrites in place without truncating, so the inode stays, and so does the size as long as the
// bytes end within the file. An ASSERT that fails here only leaves this helper, not the calling
// test.
void WriteAt(const std::string& path, int64_t offset, const std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// Puts a file with bytes under path by a rename, as an editor saves: another inode.
void ReplaceBy(const std::string& path, const std::string& bytes)
{
    // Both files exist until the rename, so the new one cannot be given the inode number of the
    // old.
    WriteBytes(path + ".new", bytes);
    ASSERT_EQ(::rename((path + ".new").c_str(), path.c_str()), 0);
}

// Sets let a failed comparison print the lines on both sides.
std::set<int64_t> AsSet(const CBookmarks& marks) { return {marks.begin(), marks.end()}; }

CBookmarks MarksOf(std::initializer_list<int64_t> lines)
{
    CBookmarks marks;
    for (int64_t line : lines)
        marks.Set(line);
    return marks;
}

class BookmarkFiles : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return m_dir.path().toStdString() + "/" + name; }
    // Neither level exists at the start; the permissions test relies on the first save making
    // both.
    std::string Folder() const { return Path("state/zabo"); }

    // The file at path open for reading, closed with the fixture.
    int OpenFile(const std::string& path)
    {
        // O_CLOEXEC aside, this is a plain read-only descriptor. EXPECT is used because a fatal
        // ASSERT cannot stand in a function that returns a value.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0) << path;
        m_fds.push_back(fd);
        return fd;
    }
    // Returns what SaveBookmarks does: 0 on success, otherwise an errno value such as
    // ENAMETOOLONG.
    int Save(const std::string& path, const CBookmarks& marks)
    {
        return SaveBookmarks(Folder(), path, OpenFile(path), marks);
    }
    CBookmarks Load(const std::string& path) { return LoadBookmarks(Folder(), path, OpenFile(path)); }

    // A folder not made yet gives an empty set; directory_iterator would throw on it.
    std::set<std::string> StateFiles() const
    {
        std::set<std::string> names;
        if (fs::is_directory(Folder()))
            for (const auto& e : fs::directory_iterator(Folder()))
                names.insert(e.path().filename().string());
        return names;
    }
    // Saves marks for path; the name of the state file that this made.
    std::string SaveNew(const std::string& path, const CBookmarks& marks)
    {
        // Taken before the save, so the new file is the one name missing here. Names that the same
        // save prunes do not disturb the search.
        const std::set<std::string> before = StateFiles();
        EXPECT_EQ(Save(path, marks), 0);
        for (const std::string& name : StateFiles())
            if (!before.count(name))
                return name;
        ADD_FAILURE() << "no new state file for " << path;
        return {};
    }

    // The body runs before the members are destroyed, so the descriptors are closed before
    // QTemporaryDir removes the folder.
    ~BookmarkFiles() override
    {
        for (int fd : m_fds)
            ::close(fd);
    }

    QTemporaryDir m_dir;
    std::vector<int> m_fds;
};

}  // namespace

TEST_F(BookmarkFiles, ComeBackForTheSameFileGrownButNotForAnotherOrARewrittenOne)
{
    const std::string big = Lines(3000);  // longer than both samples together
    struct Case {
        const char* name;
        std::string initial;
        std::function<void(const std::string& path)> change;
        // False means that no mark at all may come back, not that some are dropped.
        bool kept;
        const char* loadAs = nullptr;  // another name for the file
    } const cases[] = {
        {"reopened unchanged", big, [](const std::string&) {}, true},
        {"grown", big, [](const std::string& p) { AppendBytes(p, Lines(10, "more")); }, true},
        {"small file grown", "abc\n", [](const std::string& p) { AppendBytes(p, "def\n"); }, true},
        {"replaced under its name", big, [&](const std::string& p) { ReplaceBy(p, Lines(3000, "other")); }, false},
        {"replaced by a copy of the same bytes", big, [&](const std::string& p) { ReplaceBy(p, big); }, false},
        {"start rewritten in place", big, [](const std::string& p) { WriteAt(p, 0, "LINE"); }, false},
        {"end rewritten in place", big, [&](const std::string& p) { WriteAt(p, static_cast<int64_t>(big.size()) - 3, "X"); }, false},
        {"cut shorter", big, [&](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), static_cast<off_t>(big.size()) - 1), 0); }, false},
        {"cut and written longer", big,
         [&](const std::string& p) {
             // The new text must end up longer than the old, or this would repeat the case before
             // it: 4000 lines of "new N" are 34890 bytes against 28890 in big. Size alone then
             // looks like growth, and only the content tells the difference.
             ASSERT_EQ(::truncate(p.c_str(), 0), 0);
             AppendBytes(p, Lines(4000, "new"));
         },
         false},
        {"the same file under another name", big,
         [](const std::string& p) { ASSERT_EQ(::link(p.c_str(), (p + ".link").c_str()), 0); }, false, ".link"},
    };
    // The last mark needs more than 32 bits, so a narrower line number in the state file would
    // show. It also lies far past the 3000 lines of the file, as 2999 does for the small file:
    // loading does not cut marks at the file's end.
    const CBookmarks marks = MarksOf({0, 17, 2999, int64_t{1} << 33});
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A path for each case, so no state saved by an earlier case can be found by a later one.
        const std::string path = Path("log" + std::to_string(n++) + ".txt");
        WriteBytes(path, c.initial);
        ASSERT_EQ(Save(path, marks), 0);
        c.change(path);
        const CBookmarks back = Load(c.loadAs ? path + c.loadAs : path);
        EXPECT_EQ(AsSet(back), c.kept ? AsSet(marks) : std::set<int64_t>{});
    }
}

TEST_F(BookmarkFiles, DamagedOrForeignStateFilesReadAsNoBookmarks)
{
    // Both files hold the same bytes, so the case with the other file's state cannot be told by
    // content.
    const std::string path = Path("log.txt"), other = Path("other.txt");
    WriteBytes(path, Lines(100));
    WriteBytes(other, Lines(100));
    // 715 marks, from 0 to 4998, make a state file long enough to be damaged in its middle.
    CBookmarks many;
    for (int64_t line = 0; line < 5000; line += 7)
        many.Set(line);
    const std::string name = SaveNew(path, many);
    const std::string otherName = SaveNew(other, MarksOf({1, 2}));
    const std::string state = Folder() + "/" + name;
    const std::string good = ReadBytes(state);
    ASSERT_GT(good.size(), 100u);
    auto flip = [&](size_t at) {
        std::string bad = good;
        // Flipping one bit always gives a different byte, whatever was there.
        bad[at] ^= 0x20;
        return bad;
    };
    struct Case {
        const char* name;
        std::function<void()> damage;
    } const cases[] = {
        {"a byte of the lines changed", [&] { WriteBytes(state, flip(good.size() / 2)); }},
        {"a byte of the trailer changed", [&] { WriteBytes(state, flip(good.size() - 1)); }},
        {"another version", [&] { WriteBytes(state, flip(8)); }},
        {"cut in half", [&] { WriteBytes(state, good.substr(0, good.size() / 2)); }},
        {"empty", [&] { WriteBytes(state, ""); }},
        {"garbage after it", [&] { WriteBytes(state, good + "\x01\x02\x03"); }},
        {"random bytes", [&] { WriteBytes(state, std::string(good.size(), '\xA5')); }},
        {"another file's", [&] { fs::copy_file(Folder() + "/" + otherName, state, fs::copy_options::overwrite_existing); }},
        {"a link to a state file", [&] {
             // The name has to be free first, since create_symlink fails on an existing one.
             fs::remove(state);
             fs::copy_file(Folder() + "/" + otherName, Path("elsewhere"));
             fs::create_symlink(Path("elsewhere"), state);
         }},
        {"a FIFO", [&] {
             // Opening a FIFO for reading normally blocks until a writer comes, so a loader that
             // did so would hang here instead of returning no marks. mkfifo also needs the name to
             // be free.
             fs::remove(state);
             ASSERT_EQ(::mkfifo(state.c_str(), 0600), 0);
         }},
        {"a folder", [&] {
             fs::remove(state);
             fs::create_directory(state);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.damage();
        EXPECT_TRUE(Load(path).IsEmpty());
        // Removed before the rewrite because opening the name for writing would follow the link,
        // block on the FIFO or fail on the folder. remove_all also takes the folder case.
        fs::remove_all(state);
        WriteBytes(state, good);
        ASSERT_EQ(AsSet(Load(path)), AsSet(many));  // the good file reads again
    }
}

TEST_F(BookmarkFiles, TheOldestOfFilesThatAreGoneArePrunedFirst)
{
    std::vector<std::string> paths, names;
    // Fills the folder exactly to the bound, so the next new state file must push one out.
    // names[i] stays the state file of paths[i].
    for (int i = 0; i < kMaxStateFiles; ++i) {
        paths.push_back(Path("f" + std::to_string(i)));
        WriteBytes(paths.back(), "text " + std::to_string(i) + "\n");
        names.push_back(SaveNew(paths.back(), MarksOf({i})));
    }
    // State files saved one second apart, in order; three of their files are gone.
    for (int i = 0; i < kMaxStateFiles; ++i) {
        // Times are set by hand because quick saves could share a timestamp. They lie in January
        // 1970, so state files saved later in the test are newer than all of these.
        const timespec times[2] = {{1000000 + i, 0}, {1000000 + i, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (Folder() + "/" + names[i]).c_str(), times, 0), 0);
    }
    // Removed out of order on purpose: what counts below is the age of the state file, 40 before
    // 90 before 150, not when its file vanished.
    for (int gone : {150, 40, 90})
        fs::remove(paths[gone]);
    // Each new state file takes the place of the oldest of those.
    for (int expectGone : {40, 90}) {
        const std::string fresh = Path("fresh" + std::to_string(expectGone));
        WriteBytes(fresh, "fresh\n");
        SaveNew(fresh, MarksOf({5}));
        // One in, one out. The first round drops names[40] although names[0] to names[39] are
        // older, because their files still exist.
        EXPECT_EQ(StateFiles().size(), static_cast<size_t>(kMaxStateFiles));
        EXPECT_FALSE(StateFiles().count(names[expectGone])) << expectGone;
    }
    EXPECT_TRUE(StateFiles().count(names[150]));
    // The oldest of all, whose file is still there, kept its bookmarks.
    EXPECT_EQ(AsSet(Load(paths[0])), std::set<int64_t>{0});
    // A state file saved again is no new one: nothing goes.
    EXPECT_EQ(Save(paths[1], MarksOf({1, 2})), 0);
    // names[150] would be the next to go, so its presence shows that saving over an existing state
    // file prunes nothing even when the folder is full.
    EXPECT_TRUE(StateFiles().count(names[150]));
}

TEST_F(BookmarkFiles, AnEmptySetRemovesItsStateFileAndNewFoldersArePrivate)
{
    const std::string path = Path("log.txt");
    WriteBytes(path, "a\nb\n");
    ASSERT_EQ(Save(path, MarksOf({1})), 0);
    // Both folders were made by the save above, and each must be open to its owner alone, mode
    // 0700.
    for (const std::string& folder : {Path("state"), Folder()})
        EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all) << folder;
    ASSERT_EQ(StateFiles().size(), 1u);
    // Saving an empty set deletes the state file instead of writing one without marks.
    ASSERT_EQ(Save(path, CBookmarks()), 0);
    EXPECT_TRUE(StateFiles().empty());
    EXPECT_EQ(Save(path, CBookmarks()), 0);  // nothing to remove is no failure
    // A path too long to be read back is refused, not written in vain.
    EXPECT_EQ(SaveBookmarks(Folder(), "/" + std::string(5000, 'a'), OpenFile(path), MarksOf({1})), ENAMETOOLONG);
    EXPECT_TRUE(StateFiles().empty());
}

TEST(BookmarkStateFolder, FollowsTheEnvironment)
{
    struct Case {
        const char* state;  // nullptr: unset
        const char* home;
        std::string folder;
    } const cases[] = {
        {"/srv/state", "/home/u", "/srv/state/zabo"},
        {nullptr, "/home/u", "/home/u/.local/state/zabo"},
        {"", "/home/u", "/home/u/.local/state/zabo"},
        {"relative/state", "/home/u", "/home/u/.local/state/zabo"},  // not absolute: ignored
    };
    // Copied into a string because the pointer from getenv may stop being valid once setenv
    // changes the variable.
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    for (const Case& c : cases) {
        if (c.state)
            setenv("XDG_STATE_HOME", c.state, 1);
        else
            unsetenv("XDG_STATE_HOME");
        setenv("HOME", c.home, 1);
        EXPECT_EQ(BookmarkStateFolder(), c.folder) << (c.state ? c.state : "(unset)");
    }
    unsetenv("XDG_STATE_HOME");
    setenv("HOME", savedHome.c_str(), 1);
}

class BookmarkKeeper : public BookmarkFiles {
protected:
    // The delayed write runs from the event loop, so the application must exist before a test
    // makes a keeper.
    BookmarkKeeper() { App(); }

    // processEvents returns at once when nothing is pending, so the loop polls against the clock;
    // the 5 ms limit keeps one round from running far past the end.
    static void RunEventsFor(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    static bool Toggle(CBookmarkKeeper& keeper, int64_t line)
    {
        // The callback's result tells the keeper whether anything changed. CBookmarks::Toggle
        // returns whether the line is now marked, which is false after clearing one, so true is
        // returned here instead.
        return keeper.Change([line](CBookmarks& m) {
            m.Toggle(line);
            return true;
        });
    }
};

TEST_F(BookmarkKeeper, ABurstOfChangesIsWrittenOnceAfterItAndAtOnceOnClose)
{
    const std::string path = Path("log.txt");
    WriteBytes(path, Lines(50));
    CBookmarkKeeper keeper(Folder(), std::chrono::milliseconds(100));
    keeper.Open(path, OpenFile(path));
    EXPECT_FALSE(keeper.Change([](CBookmarks& m) { return m.Clear(3); }));  // no change, no write
    for (int line = 0; line < 20; ++line)
        Toggle(keeper, line);
    EXPECT_TRUE(StateFiles().empty());  // not a write a change
    // Three times the keeper's delay of 100 ms, to leave room on a slow machine.
    RunEventsFor(300);
    EXPECT_EQ(Load(path).Count(), 20);
    // The folder holds a single state file here, so the first entry is the one for path.
    const auto written = fs::last_write_time(Folder() + "/" + *StateFiles().begin());
    RunEventsFor(200);  // nothing changed since: no more writes
    EXPECT_EQ(fs::last_write_time(Folder() + "/" + *StateFiles().begin()), written);

    Toggle(keeper, 0);
    keeper.Close();  // at once, without the event loop
    EXPECT_EQ(Load(path).Count(), 19);
    // Close empties the marks in memory as well; those on disk are what the next keeper reads.
    EXPECT_TRUE(keeper.Marks().IsEmpty());

    CBookmarkKeeper again(Folder());
    again.Open(path, OpenFile(path));
    EXPECT_EQ(again.Marks().Count(), 19);
}

TEST_F(BookmarkKeeper, AFileReadAnewKeepsItsMarksBeforeItsEndOrBringsThoseOfTheNewFile)
{
    const std::string path = Path("log.txt");
    WriteBytes(path, Lines(50, "newer"));
    {
        // Neither Close nor Flush is called: the mark on 44 expected further down shows that
        // destroying the keeper saves it.
        CBookmarkKeeper newer(Folder());
        newer.Open(path, OpenFile(path));
        newer.Change([](CBookmarks& m) { return m.Set(44); });
    }
    // The rename keeps the inode, so the file written next under the old name is a different one.
    fs::rename(path, path + ".1");
    WriteBytes(path, Lines(50));
    CBookmarkKeeper keeper(Folder());
    keeper.Open(path, OpenFile(path));
    // Set returns true for a line newly marked, so both marks are made and the change is reported.
    keeper.Change([](CBookmarks& m) { return m.Set(5) && m.Set(30); });

    // Cut to 20 lines and read again: the same file, without the mark past its end.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(Lines(20).size())), 0);
    // True says it is still the same file, and 20 is its new number of lines: the mark on 30 goes
    // and the one on 5 stays.
    keeper.ReadAnew(OpenFile(path), true, 20);
    EXPECT_EQ(AsSet(keeper.Marks()), std::set<int64_t>{5});
    keeper.Flush();
    EXPECT_EQ(AsSet(Load(path)), std::set<int64_t>{5});  // saved for the file as it is now

    // The first file comes back under the name: its own marks, and the second keeps its.
    fs::rename(path, path + ".2");
    fs::rename(path + ".1", path);
    // False says another file is now under the name, so the marks in memory are replaced by those
    // saved for it, here 44 from the first keeper.
    keeper.ReadAnew(OpenFile(path), false, 50);
    EXPECT_EQ(AsSet(keeper.Marks()), std::set<int64_t>{44});
    // Swapping the names back brings the second file under path again. Both were saved under this
    // one path, so the marks of two files can be kept for it at the same time.
    fs::rename(path, path + ".1");
    fs::rename(path + ".2", path);
    EXPECT_EQ(AsSet(Load(path)), std::set<int64_t>{5});
}

TEST_F(BookmarkKeeper, AFailedSaveIsToldOnceForTheFile)
{
    const std::string path = Path("log.txt");
    WriteBytes(path, "a\nb\n");
    // With a regular file in the way, the state folder cannot be created and a save has to fail.
    WriteBytes(Path("state"), "a file where the folder should be");
    std::vector<std::string> told;
    CBookmarkKeeper keeper(Folder());
    // told is declared before keeper and so outlives it, which keeps the reference valid while the
    // keeper is destroyed.
    keeper.SetFailureSink([&](const std::string& message) { told.push_back(message); });
    keeper.Open(path, OpenFile(path));
    // Two different lines, so there is a change to save before each Flush and the second failure
    // is a real one.
    for (int line : {0, 1}) {
        Toggle(keeper, line);
        keeper.Flush();
    }
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(Folder()), std::string::npos);
}
