// Reads and writes that a signal interrupts go on; the full forms stop at the
// end of the file or at an error, and say which.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "posix/retry_io.h"

namespace {

void Ignore(int) {}

// While it lives, SIGUSR1 interrupts a blocking call instead of restarting it.
class InterruptingSignal {
public:
    InterruptingSignal()
    {
        struct sigaction sa {};
        sa.sa_handler = Ignore;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;  // no SA_RESTART
        sigaction(SIGUSR1, &sa, &m_old);
    }
    ~InterruptingSignal() { sigaction(SIGUSR1, &m_old, nullptr); }

private:
    struct sigaction m_old {};
};

TEST(RetryIo, AReadThatASignalInterruptsGoesOnAndGetsTheBytes)
{
    InterruptingSignal signal;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pthread_t reader = pthread_self();
    std::thread writer([&] {
        // The signal lands while the read waits; the bytes come after it.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pthread_kill(reader, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(::write(fds[1], "abc", 3), 3);
    });
    char buf[8] = {};
    EXPECT_EQ(ReadRetried(fds[0], buf, sizeof buf), 3);
    EXPECT_EQ(std::string(buf, 3), "abc");
    writer.join();
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(RetryIo, FullReadsStopAtTheEndOrAnError)
{
    char path[] = "/tmp/zabo-retry-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::unlink(path);
    ASSERT_EQ(::write(fd, "0123456789", 10), 10);
    char buf[16] = {};
    EXPECT_EQ(PreadFull(fd, buf, 4, 3), 4);
    EXPECT_EQ(std::string(buf, 4), "3456");
    EXPECT_EQ(PreadFull(fd, buf, sizeof buf, 6), 4) << "fewer only at the end";
    EXPECT_EQ(PreadFull(fd, buf, sizeof buf, 10), 0);
    ::close(fd);
    errno = 0;
    EXPECT_EQ(PreadFull(fd, buf, sizeof buf, 0), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST(RetryIo, FullWritesSayHowMuchWentInAndWhy)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string text(3 * 65536, 'x');  // more than the pipe holds at once
    std::string got;
    std::thread reader([&] {
        char buf[4096];
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
            got.append(buf, static_cast<size_t>(n));
    });
    EXPECT_EQ(WriteFull(fds[1], text.data(), text.size()), text.size());
    ::close(fds[1]);
    reader.join();
    EXPECT_EQ(got, text);
    ::close(fds[0]);

    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    errno = 0;
    EXPECT_EQ(WriteFull(full, "abc", 3), 0u);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(PwriteFull(full, "abc", 3, 0), 0u);
    ::close(full);
}

}  // namespace
