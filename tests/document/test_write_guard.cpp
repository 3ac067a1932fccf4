// Opens for writing that another local user could steer are refused: links
// and files of theirs in folders they may write to, hard links there, and
// files that hold no data. Reading stays allowed.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "document/write_guard.h"
#include "doc_files.h"

namespace {

// nobody, whose primary group nogroup therefore has a member besides root.
constexpr uid_t kOther = 65534;
constexpr gid_t kOthersGroup = 65534;

class WriteGuard : public DocFiles {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "planting another user's files needs root";
        m_victim = Write("victim", "secret\r\n");
    }
    // A folder of the given mode and owners.
    std::string Folder(const std::string& name, mode_t mode, uid_t owner = 0, gid_t group = 0)
    {
        const std::string path = Path(name);
        EXPECT_EQ(mkdir(path.c_str(), 0700), 0) << path;
        EXPECT_EQ(chown(path.c_str(), owner, group), 0) << path;
        EXPECT_EQ(chmod(path.c_str(), mode), 0) << path;
        return path;
    }
    // A link at path to target, owned by owner.
    static void Link(const std::string& target, const std::string& path, uid_t owner)
    {
        ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
        ASSERT_EQ(lchown(path.c_str(), owner, owner), 0) << path;
    }
    // What an open for appending makes of path: the risk, or the errno of a
    // failed open, or "written" after "x" went in.
    static std::string Outcome(const std::string& path)
    {
        const GuardedFile file = OpenForWriting(path, O_WRONLY | O_CREAT | O_APPEND);
        if (file.fd < 0)
            return file.risk != WriteRisk::None ? RiskName(file.risk) : std::strerror(file.error);
        const bool written = write(file.fd, "x", 1) == 1;
        close(file.fd);
        return written ? "written" : "write failed";
    }
    static std::string RiskName(WriteRisk risk)
    {
        switch (risk) {
        case WriteRisk::ForeignLink: return "foreign link";
        case WriteRisk::ForeignFile: return "foreign file";
        case WriteRisk::LinkedFile: return "linked file";
        case WriteRisk::NotRegular: return "not regular";
        case WriteRisk::None: break;
        }
        return "none";
    }
    std::string m_victim;
};

TEST_F(WriteGuard, FoldersOthersMayWriteToRefuseTheirLinksFilesAndHardLinks)
{
    const struct {
        const char* name;
        mode_t mode;
        uid_t owner;
        gid_t group;
        bool shared;
    } folders[] = {
        {"sticky", 01777, 0, 0, true},
        {"open", 0777, 0, 0, true},
        {"theirs", 0755, kOther, kOther, true},
        {"group", 02775, 0, kOthersGroup, true},
        {"group-sticky", 03770, 0, kOthersGroup, true},
        {"private", 0755, 0, 0, false},
        {"own-group", 0775, 0, 0, false},  // root's group has no other member
    };
    for (const auto& f : folders) {
        SCOPED_TRACE(f.name);
        const std::string dir = Folder(f.name, f.mode, f.owner, f.group) + "/";
        Link(m_victim, dir + "foreign-link", kOther);
        Link(Path("own-target"), dir + "own-link", 0);
        Write(std::string(f.name) + "/foreign-file", "");
        ASSERT_EQ(chown((dir + "foreign-file").c_str(), kOther, kOther), 0);
        ASSERT_EQ(link(m_victim.c_str(), (dir + "hard-link").c_str()), 0);
        const std::pair<const char*, const char*> cases[] = {
            {"foreign-link", f.shared ? "foreign link" : "written"},
            {"foreign-file", f.shared ? "foreign file" : "written"},
            {"hard-link", f.shared ? "linked file" : "written"},
            {"own-link", "written"},
            {"missing", "written"},
        };
        for (const auto& [entry, expected] : cases)
            EXPECT_EQ(Outcome(dir + entry), expected) << entry;
        ASSERT_EQ(unlink((dir + "hard-link").c_str()), 0);
    }
    // The victim's file got the writes through names in the two folders that
    // nobody else may write to, and no other.
    EXPECT_EQ(FileContents(m_victim), "secret\r\n" + std::string(4, 'x'));
}

TEST_F(WriteGuard, EveryLinkOnTheWayIsJudgedWhereItLies)
{
    const std::string shared = Folder("shared", 01777) + "/";
    Folder("private", 0755);
    Link(Path("private"), shared + "their-folder-link", kOther);
    Link(Path("nowhere"), shared + "their-dangling-link", kOther);
    Link(shared + "their-link", Path("private/own-link-to-theirs"), 0);
    Link(m_victim, shared + "their-link", kOther);
    Write("shared/their-file", "");
    ASSERT_EQ(chown((shared + "their-file").c_str(), kOther, kOther), 0);
    Link(Path("private"), Path("private/loop"), 0);
    Link("self", Path("private/self"), 0);
    ASSERT_EQ(mkfifo(Path("private/fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(Path("private/dir").c_str(), 0700), 0);

    const std::pair<std::string, std::string> cases[] = {
        {shared + "their-folder-link/victim", "foreign link"},
        {shared + "their-dangling-link", "foreign link"},
        {Path("private/own-link-to-theirs"), "foreign link"},
        {shared + "../shared/./their-file", "foreign file"},
        {Path("private/fifo"), "not regular"},
        {"/dev/null", "not regular"},
        {"/proc/self/comm", "not regular"},
        {Path("private/dir"), std::strerror(EISDIR)},
        {Path("private/") + std::string(5000, 'a'), std::strerror(ENAMETOOLONG)},
        {Path("private/no/such/file"), std::strerror(ENOENT)},
        {Path("victim/x"), std::strerror(ENOTDIR)},
        {Path("private/self"), std::strerror(ELOOP)},
        {Path("private/dir/"), std::strerror(EISDIR)},
        {Path("private/loop/loop/dir/new"), "written"},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(Outcome(path), expected) << path.substr(0, 200);
    EXPECT_FALSE(std::ifstream(Path("nowhere")).good()) << "the dangling link's target was created";
    EXPECT_EQ(FileContents(m_victim), "secret\r\n");
}

// Another user's link and a file of the user's own take turns under the name
// while the opens run: the link is never followed, since each open judges
// what it opened, not what it looked at before.
TEST_F(WriteGuard, ALinkSwappedInWhileOpeningIsNeverFollowed)
{
    const std::string dir = Folder("open", 0777) + "/";
    const std::string name = dir + "x.log", other = Write("open/own.log", "");
    Link(m_victim, name, kOther);
    std::atomic<bool> stop{false};
    std::thread attacker([&] {
        while (!stop)
            renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
    });
    int written = 0;
    for (int i = 0; i < 3000; ++i) {
        const GuardedFile file = OpenForWriting(name, O_WRONLY | O_CREAT | O_APPEND);
        if (file.fd < 0)
            continue;
        written += write(file.fd, "race\n", 5) == 5;
        close(file.fd);
    }
    stop = true;
    attacker.join();
    EXPECT_GT(written, 0) << "the user's own file never got the name";
    EXPECT_EQ(FileContents(m_victim), "secret\r\n");
}

TEST_F(WriteGuard, AppendRefusesAForeignLinkThatReadingFollowsAndOpenCannotCreateThrough)
{
    Folder("shared", 01777);
    const std::string link = Path("shared/run.log"), dangling = Path("shared/new.log");
    Link(m_victim, link, kOther);
    Link(Path("planted.log"), dangling, kOther);
    CDoc doc(m_host);
    // Shown as any file is, and Open keeps it as the document; it is never written.
    ASSERT_TRUE(doc.OnOpenDocument(link.c_str()));
    EXPECT_EQ(DocLines(doc), std::vector<std::string>{"secret"});
    EXPECT_EQ(doc.Append("planted\r\n"), 0);
    EXPECT_TRUE(doc.Open(link.c_str()));
    EXPECT_EQ(doc.Append("planted\r\n"), 0);
    EXPECT_TRUE(m_host.errors.empty()) << m_host.errors[0];
    // Creating the file the link leads to is refused, and says why.
    EXPECT_FALSE(doc.Open(dangling.c_str()));
    ASSERT_EQ(m_host.errors.size(), 1u);
    EXPECT_EQ(m_host.errors[0], dangling + " に書き込みません。\n共有フォルダーにある他のユーザーのリンクです。");
    EXPECT_FALSE(std::ifstream(Path("planted.log")).good());
    EXPECT_EQ(FileContents(m_victim), "secret\r\n");
}

}  // namespace
