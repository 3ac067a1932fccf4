// Saving a copy: the target gets every byte or stays as it was, and no
// temporary file is left behind.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "document/save_copy.h"
#include "tests/support/file_contents.h"

namespace {

// A source that is text, read as the document's ReadBlock reads it.
SourceReader From(const std::string& text)
{
    // The text is captured by value, so the reader stays usable after a temporary argument such as
    // the one made from "" is gone.
    return [text](char* out, int64_t offset, int n) {
        // At an offset equal to the text's size this gives 0, which is how the source reports its
        // end. The offset must not lie beyond the size, or the count would turn negative.
        const int got = static_cast<int>(std::min<int64_t>(n, int64_t(text.size()) - offset));
        std::memcpy(out, text.data() + offset, got);
        return got;
    };
}

class SaveCopyTest : public ::testing::Test {
protected:
    std::string Path(const char* name) const { return m_dir.filePath(name).toStdString(); }
    // The folder holds exactly these names: nothing temporary is left.
    QStringList Names() const { return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }
    // The mode is set by chmod after the file is closed, so the process's umask cannot alter it.
    void Write(const char* name, const std::string& text, mode_t mode)
    {
        FILE* f = std::fopen(Path(name).c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        ::chmod(Path(name).c_str(), mode);
    }

    QTemporaryDir m_dir;
};

TEST_F(SaveCopyTest, TargetGetsEveryByteAndKeepsItsPermissions)
{
    std::string text(3 << 20, 'a');
    text += "\r\nlast line without an end\xff";
    // Scatters varied bytes, zeros included, through the run of 'a': offset 0 gets 0, 4099 gets
    // 83, 8198 gets 166. A block that is lost, moved or cut at a zero byte then shows in the
    // comparison.
    for (size_t i = 0; i < text.size(); i += 4099)
        text[i] = static_cast<char>(i % 251);
    const SaveCopyResult fresh = SaveCopy(Path("new.log"), int64_t(text.size()), From(text));
    EXPECT_TRUE(fresh.saved);
    EXPECT_EQ(FileContents(Path("new.log")), text);

    Write("old.log", "what was there\n", 0640);
    EXPECT_TRUE(SaveCopy(Path("old.log"), int64_t(text.size()), From(text)).saved);
    EXPECT_EQ(FileContents(Path("old.log")), text);
    struct stat st {};
    ::stat(Path("old.log").c_str(), &st);
    // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // Nothing to save is an empty file.
    EXPECT_TRUE(SaveCopy(Path("empty.log"), 0, From("")).saved);
    EXPECT_EQ(FileContents(Path("empty.log")), "");
    EXPECT_EQ(Names(), (QStringList{"empty.log", "new.log", "old.log"}));
}

TEST_F(SaveCopyTest, AFailureLeavesTheTargetAsItWasAndNoFileBehind)
{
    const std::string text(2 << 20, 'b');
    int calls = 0;
    // The first read succeeds and the second fails, so the failure comes when part of the source
    // has already been handed over.
    const SourceReader failsLater = [&](char* out, int64_t offset, int n) {
        return ++calls == 2 ? -1 : From(text)(out, offset, n);
    };
    Write("kept.log", "kept\n", 0644);
    ::mkdir(Path("folder").c_str(), 0700);
    struct Case {
        const char* what;
        std::string target;
        int64_t size;
        SourceReader read;
        int error;
    };
    // In the second case the size is one more than the 2097152 bytes there are, so the source
    // returns 0 with a byte still wanted.
    const Case cases[] = {
        {"the source fails", Path("kept.log"), int64_t(text.size()), failsLater, 0},
        {"the source ends early", Path("kept.log"), int64_t(text.size()) + 1, From(text), ENODATA},
        {"no such folder", Path("missing/x.log"), 10, From(text), ENOENT},
        {"a folder's name", Path("folder"), 10, From(text), EISDIR},
        {"a name ending in a slash", Path("kept.log") + "/", 10, From(text), EISDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // failsLater counts through a reference to this variable, so each case has to start from
        // zero.
        calls = 0;
        const SaveCopyResult result = SaveCopy(c.target, c.size, c.read);
        EXPECT_FALSE(result.saved);
        EXPECT_EQ(result.error, c.error) << std::strerror(result.error);
        EXPECT_EQ(FileContents(Path("kept.log")), "kept\n");
        EXPECT_EQ(Names(), (QStringList{"folder", "kept.log"}));
    }

    // A write that fails (a file size limit stands in for a full disk).
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit was {};
    ::getrlimit(RLIMIT_FSIZE, &was);
    struct rlimit small = was;
    // Only the soft limit drops, to 1 MiB, half of the text. The hard limit stays, so the old
    // value can be put back without privileges. With SIGXFSZ ignored, the write past the limit
    // returns EFBIG instead of ending the process.
    small.rlim_cur = 1 << 20;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // The limit holds for the whole process, so the result is kept and checked only once the limit
    // is restored.
    const SaveCopyResult full = SaveCopy(Path("kept.log"), int64_t(text.size()), From(text));
    ::setrlimit(RLIMIT_FSIZE, &was);
    EXPECT_FALSE(full.saved);
    EXPECT_EQ(full.error, EFBIG);
    EXPECT_EQ(FileContents(Path("kept.log")), "kept\n");
    EXPECT_EQ(Names(), (QStringList{"folder", "kept.log"}));
}

}  // namespace
