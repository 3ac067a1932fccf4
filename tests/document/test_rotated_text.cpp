// The parts of a rotated log read as one text: every read against the texts
// written one after another with a part's missing last line end put in, the
// part that holds each byte, what may be mapped, and readers on other
// threads while a rotation changes the parts under them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <QTemporaryDir>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "document/rotated_text.h"

namespace {

class RotatedTextTest : public testing::Test {
protected:
    std::string Path(const std::string& name) const { return m_dir.path().toStdString() + "/" + name; }
    std::unique_ptr<CFileReader> File(const std::string& name, const std::string& text,
                                      std::ios::openmode mode = std::ios::trunc) const
    {
        std::ofstream(Path(name), std::ios::binary | std::ios::out | mode) << text;
        return std::make_unique<CFdReader>(::open(Path(name).c_str(), O_RDONLY | O_CLOEXEC));
    }
    static std::string ReadAll(CFileReader& reader, int64_t offset, int64_t n)
    {
        std::string out(static_cast<size_t>(n), '\0');
        const int64_t got = reader.Read(out.data(), offset, n);
        EXPECT_GE(got, 0);
        out.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
        return out;
    }

    QTemporaryDir m_dir;
};

}  // namespace

TEST_F(RotatedTextTest, ReadsThePartsOneAfterAnotherWithEachLastLineEnded)
{
    CRotatedText set;
    ASSERT_TRUE(set.AddPart("a.3", File("a.3", "one\ntwo\n"), 8));
    ASSERT_TRUE(set.AddPart("a.2", File("a.2", "three"), 5));  // no last line end
    ASSERT_TRUE(set.AddPart("a.1", File("a.1", ""), 0));       // empty
    ASSERT_TRUE(set.AddPart("a", File("a", "four\r\n"), -1));
    const std::string whole = "one\ntwo\nthree\nfour\r\n";
    // Every range, from every offset, as far as and past the end.
    for (size_t at = 0; at <= whole.size(); ++at)
        for (size_t n = 0; n <= whole.size() - at + 2; ++n)
            ASSERT_EQ(ReadAll(set, at, n), whole.substr(at, n)) << "at " << at << " n " << n;
    const size_t holder[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 3, 3, 3, 3, 3, 3};
    for (size_t at = 0; at < whole.size(); ++at)
        EXPECT_EQ(set.PartAt(at), holder[at]) << "at " << at;
    EXPECT_EQ(set.Part(1).start, 8);
    EXPECT_TRUE(set.Part(1).lineEndAdded);
    EXPECT_EQ(set.LiveStart(), 14);

    // Only the first part's bytes lie at the text's offsets.
    EXPECT_GE(set.MappableFd(0, 8), 0);
    EXPECT_EQ(set.MappableFd(4, 9), -1);
    EXPECT_EQ(set.MappableFd(14, 16), -1);

    // The live part reads as far as its file goes.
    File("a", "five\n", std::ios::app);
    EXPECT_EQ(ReadAll(set, 14, 100), "four\r\nfive\n");
}

// Clones read the text on threads of their own while this one rotates the
// set: the text they have read never changes under them.
TEST_F(RotatedTextTest, ClonesOnOtherThreadsReadTheTextWhileTheSetMovesOn)
{
    CRotatedText set;
    ASSERT_TRUE(set.AddPart("a.1", File("a.1", "old\n"), 4));
    ASSERT_TRUE(set.AddPart("a", File("a", "live"), -1));
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&, clone = std::shared_ptr<CFileReader>(set.Clone())] {
            while (!stop) {
                char buf[64];
                const int64_t got = clone->Read(buf, 0, sizeof buf);
                if (got < 8 || std::string(buf, 8) != "old\nlive")
                    ++wrong;
            }
        });
    }
    for (int rotation = 0; rotation < 50; ++rotation) {
        const std::string name = "a.new" + std::to_string(rotation);
        ASSERT_TRUE(set.FreezeLive(static_cast<int64_t>(rotation == 0 ? 4 : 2)));
        ASSERT_TRUE(set.AddPart("a", File(name, "n\n"), -1));
        set.Rename(1, "a.1");
        set.ReplaceReader(0, File("a.1.copy" + std::to_string(rotation), "old\n"));
    }
    stop = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(set.Parts(), 52u);
    EXPECT_EQ(ReadAll(set, 0, 13), "old\nlive\nn\nn\n");
}
