// The mapped view over real files: what it holds at the file's end, after the
// file grew, and when another file takes the descriptor's place; how much of
// a file it keeps mapped while a scan goes through it either way; a file cut
// under it; and the fault handler, which takes only its own reads.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "search/mapped_view.h"

namespace {

class MappedViewTest : public testing::Test {
protected:
    // A file of its own holding bytes, open for reading and writing.
    int Create(const std::string& name, const std::string& bytes)
    {
        const std::string path = testing::TempDir() + "/mapped_view_" + name;
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::unlink(path.c_str());
        m_fds.push_back(fd);
        return fd;
    }
    void TearDown() override
    {
        for (int fd : m_fds)
            ::close(fd);
    }

    std::vector<int> m_fds;
};

std::string Held(CMappedView& view, int fd, int64_t start, int64_t end)
{
    const char* bytes = nullptr;
    int64_t held = -1;
    EXPECT_TRUE(view.View(fd, start, end, &bytes, &held));
    std::string out;
    EXPECT_TRUE(view.Read([&] { out.assign(bytes, static_cast<size_t>(held)); }));
    return out;
}

TEST_F(MappedViewTest, HoldsWhatTheFileHoldsUpToItsEnd)
{
    std::string text;
    for (int i = 0; text.size() < 10000; ++i)
        text += std::to_string(i) + ",";
    const int fd = Create("grows", text);
    CMappedView view;
    EXPECT_EQ(Held(view, fd, 100, 200), text.substr(100, 100));
    EXPECT_EQ(Held(view, fd, text.size() - 50, text.size() + 100), text.substr(text.size() - 50));
    const char* bytes = nullptr;
    int64_t held = 0;
    EXPECT_FALSE(view.View(fd, text.size(), text.size() + 20, &bytes, &held));  // nothing there to map
    // Grown: the bytes past the window are there at once.
    ASSERT_EQ(::pwrite(fd, "appended", 8, static_cast<off_t>(text.size())), 8);
    EXPECT_EQ(Held(view, fd, text.size() - 2, text.size() + 100), text.substr(text.size() - 2) + "appended");
    // Another file behind the descriptor (the document opened it afresh).
    const int other = Create("other", "another file");
    view.Recheck();
    EXPECT_EQ(Held(view, other, 0, 100), "another file");
}

// Bytes of the process's address space that map the file behind fd.
int64_t MappedBytesOf(int fd)
{
    struct stat st {};
    EXPECT_EQ(::fstat(fd, &st), 0);
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "%02x:%02x", major(st.st_dev), minor(st.st_dev));
    std::ifstream maps("/proc/self/maps");
    int64_t total = 0;
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range, perms, offset, device;
        unsigned long inode = 0;
        fields >> range >> perms >> offset >> device >> inode;
        if (inode != st.st_ino || device != wanted)
            continue;
        const size_t dash = range.find('-');
        total += static_cast<int64_t>(std::stoull(range.substr(dash + 1), nullptr, 16) -
                                      std::stoull(range.substr(0, dash), nullptr, 16));
    }
    return total;
}

// A scan through the whole file in blocks keeps one window mapped at a time,
// whichever way it goes, so that the file never counts as resident in the
// process as a whole; none once the view is gone.
TEST_F(MappedViewTest, KeepsOneWindowMappedWhileAScanGoesThrough)
{
    constexpr int64_t kBlock = 1 << 20;
    const int64_t size = 3 * kMapWindow + kBlock / 2;
    const int fd = Create("scan", std::string(static_cast<size_t>(size), 'z'));
    for (const CMappedView::Reading reading : {CMappedView::Reading::Forward, CMappedView::Reading::Backward}) {
        const bool forward = reading == CMappedView::Reading::Forward;
        {
            CMappedView view;
            int64_t most = 0;
            for (int64_t i = 0; i * kBlock < size; ++i) {
                const int64_t start = forward ? i * kBlock : (size - 1) / kBlock * kBlock - i * kBlock;
                const char* bytes = nullptr;
                int64_t held = 0;
                ASSERT_TRUE(view.View(fd, start, start + kBlock + 4096, &bytes, &held, reading));
                char last = 0;
                ASSERT_TRUE(view.Read([&] { last = bytes[held - 1]; }));
                EXPECT_EQ(last, 'z');
                most = std::max(most, MappedBytesOf(fd));
            }
            EXPECT_GT(most, 0);
            EXPECT_LE(most, kMapWindow + kMapSlack) << (forward ? "forward" : "backward");
        }
        EXPECT_EQ(MappedBytesOf(fd), 0);
    }
}

TEST_F(MappedViewTest, ReadSaysWhenTheFileWasCutUnderIt)
{
    const std::string text(5 * 4096, 'x');
    const int fd = Create("cut", text);
    CMappedView view;
    const char* bytes = nullptr;
    int64_t held = 0;
    ASSERT_TRUE(view.View(fd, 0, static_cast<int64_t>(text.size()), &bytes, &held));
    ASSERT_EQ(held, static_cast<int64_t>(text.size()));
    ASSERT_EQ(::ftruncate(fd, 10), 0);
    char seen = 0;
    EXPECT_FALSE(view.Read([&] { seen = bytes[3 * 4096]; }));
    EXPECT_TRUE(view.Read([&] { seen = bytes[5]; }));  // the page that still holds bytes
    EXPECT_EQ(seen, 'x');
    view.Recheck();
    EXPECT_EQ(Held(view, fd, 0, static_cast<int64_t>(text.size())), std::string(10, 'x'));
}

TEST_F(MappedViewTest, TakesOnlyFaultsOfItsOwnReadsAndRestoresTheHandlerBefore)
{
    struct sigaction before {}, after {};
    ASSERT_EQ(sigaction(SIGBUS, nullptr, &before), 0);
    const int fd = Create("handler", std::string(4096, 'y'));
    {
        CMappedView view;
        EXPECT_EQ(Held(view, fd, 0, 10), "yyyyyyyyyy");
        // A fault elsewhere while the view holds its mapping still ends the program.
        EXPECT_DEATH(raise(SIGBUS), "");
    }
    ASSERT_EQ(sigaction(SIGBUS, nullptr, &after), 0);
    EXPECT_EQ(after.sa_sigaction, before.sa_sigaction);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
