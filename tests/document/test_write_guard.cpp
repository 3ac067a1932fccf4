// Writes that another local user could steer through a shared sticky folder
// are refused; reading stays allowed.
#include <sys/stat.h>
#include <unistd.h>

#include "document/write_guard.h"
#include "doc_files.h"

namespace {

// Only has to differ from uid 0, which these tests run as; chown and lchown take the bare number,
// so no account needs to bear it.
constexpr uid_t kOther = 65534;

class WriteGuard : public DocFiles {
protected:
    void SetUp() override
    {
        // Giving files to another uid takes privileges, and a skip raised here also keeps the test
        // body from running.
        if (geteuid() != 0)
            GTEST_SKIP() << "planting another user's files needs root";
        m_shared = Path("shared");
        ASSERT_EQ(mkdir(m_shared.c_str(), 0700), 0);
        // mkdir's mode is cut by the umask, so chmod sets the sticky bit and write access for
        // everyone.
        ASSERT_EQ(chmod(m_shared.c_str(), 01777), 0);
        m_victim = Write("victim", "secret\r\n");
    }
    // A link at path to target, owned by owner.
    static void Link(const std::string& target, const std::string& path, uid_t owner)
    {
        ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
        // lchown changes the link itself; chown would follow it to the victim, or fail where the
        // target is missing.
        ASSERT_EQ(lchown(path.c_str(), owner, owner), 0);
    }
    std::string m_shared, m_victim;
};

TEST_F(WriteGuard, FollowsTheKernelsRulesForSharedStickyFolders)
{
    const std::string s = m_shared + "/";
    Link(m_victim, s + "own-link", geteuid());
    Link(m_victim, s + "foreign-link", kOther);
    Link(Path("nowhere"), s + "foreign-dangling-link", kOther);
    // The link stands in the middle of a path here: "foreign-folder-link/victim" must be refused
    // though its last part is no link.
    Link(Path(""), s + "foreign-folder-link", kOther);
    Write("shared/foreign-file", "");
    ASSERT_EQ(chown((s + "foreign-file").c_str(), kOther, kOther), 0);
    Write("shared/own-file", "");
    ASSERT_EQ(mkdir(Path("private").c_str(), 0755), 0);
    // Mode 0755 has neither the sticky bit nor write access for others, so the same foreign link
    // counts as no risk.
    Link(m_victim, Path("private/foreign-link"), kOther);
    ASSERT_EQ(mkdir(Path("theirs").c_str(), 01777), 0);
    // Folder and entries now share one owner, which clears them even though that owner is not the
    // caller.
    ASSERT_EQ(chown(Path("theirs").c_str(), kOther, kOther), 0);
    Link(m_victim, Path("theirs/owners-link"), kOther);
    Write("theirs/owners-file", "");
    ASSERT_EQ(chown(Path("theirs/owners-file").c_str(), kOther, kOther), 0);

    const struct {
        std::string path;
        WriteRisk risk;
    } cases[] = {
        {s + "own-link", WriteRisk::None},
        {s + "own-file", WriteRisk::None},
        {s + "missing", WriteRisk::None},
        {s + "foreign-link", WriteRisk::ForeignLink},
        {s + "foreign-dangling-link", WriteRisk::ForeignLink},
        {s + "foreign-folder-link/victim", WriteRisk::ForeignLink},
        {s + "../shared/./foreign-file", WriteRisk::ForeignFile},
        {Path("private/foreign-link"), WriteRisk::None},
        {Path("theirs/owners-link"), WriteRisk::None},
        {Path("theirs/owners-file"), WriteRisk::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckWritePath(c.path), c.risk) << c.path;
}

TEST_F(WriteGuard, AppendAndOpenRefuseAForeignLinkThatReadingFollows)
{
    const std::string link = m_shared + "/run.log";
    Link(m_victim, link, kOther);
    CDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(link.c_str()));
    EXPECT_EQ(DocLines(doc), std::vector<std::string>{"secret"});
    EXPECT_EQ(doc.Append("planted\r\n"), 0);
    EXPECT_FALSE(doc.Open(link.c_str()));
    // One box from the refused Append and one from the refused Open; the earlier read raised none.
    ASSERT_EQ(m_boxes.boxes.size(), 2u);
    for (const auto& box : m_boxes.boxes)
        EXPECT_EQ(box.text, link + " に書き込みません。\n共有フォルダーにある他のユーザーのリンクです。");
    EXPECT_EQ(FileContents(m_victim), "secret\r\n");
}

}  // namespace
