// The instance counter across real processes of the program, offscreen and
// without a session bus; each process is ended by SIGTERM, which closes its
// window as the user would.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/profile.h"
#include "tests/support/gui_env.h"

namespace {

// A started program runs on its own; its progress shows in the settings.
bool Eventually(const std::function<bool()>& done)
{
    for (int i = 0; i < 1500; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

class InstanceCounter : public ::testing::Test, public WithGuiApp {
protected:
    std::unique_ptr<QProcess> Start(const QStringList& args = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
        env.remove("DISPLAY");
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // As from the desktop: a pipe there would be shown as the document.
        process->setStandardInputFile(QProcess::nullDevice());
        process->start(ZABO_BINARY, args);
        EXPECT_TRUE(process->waitForStarted());
        return process;
    }
    static void End(QProcess& process)
    {
        process.terminate();
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
    }
    static int Count() { return GetProfileInt("Instance", "Count", -100); }

    ScopedXdg m_xdg;
};

TEST_F(InstanceCounter, TwoInstancesTakeZeroAndOneAndTheCountReturnsToZero)
{
    auto first = Start();
    ASSERT_TRUE(Eventually([] { return Count() == 1; }));
    auto second = Start();
    ASSERT_TRUE(Eventually([] { return Count() == 2; }));
    // Each writes its position under its own number as its window closes.
    End(*first);
    End(*second);
    EXPECT_EQ(Count(), 0);
    EXPECT_FALSE(GetProfileString("WindowPos", "Instance0").empty());
    EXPECT_FALSE(GetProfileString("WindowPos", "Instance1").empty());
    EXPECT_EQ(GetProfileInt("WindowPos", "Forget", -1), 0);
}

// Exit all and a desktop session's end close every instance at once: each
// writes its values in one locked write, none is lost, every number was its own.
TEST_F(InstanceCounter, TenInstancesClosedTogetherAllCloseAndTheCountReturnsToZero)
{
    constexpr int kInstances = 10;
    std::vector<std::unique_ptr<QProcess>> running;
    for (int i = 0; i < kInstances; ++i) {
        running.push_back(Start());
        // One after the other, each instance takes the next number.
        ASSERT_TRUE(Eventually([i] { return Count() == i + 1; }));
    }
    QElapsedTimer closing;
    closing.start();
    for (auto& process : running)
        process->terminate();
    for (auto& process : running) {
        ASSERT_TRUE(process->waitForFinished(30000));
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 0);
    }
    std::printf("%d instances closed in %lld ms\n", kInstances, static_cast<long long>(closing.elapsed()));
    EXPECT_EQ(Count(), 0);
    for (int n = 0; n < kInstances; ++n)
        EXPECT_FALSE(GetProfileString("WindowPos", ("Instance" + std::to_string(n)).c_str()).empty()) << n;
}

}  // namespace
