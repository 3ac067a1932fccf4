// The instance counter across real processes of the program, offscreen and
// without a session bus; each process is ended by SIGTERM, which closes its
// window as the user would.
#include <gtest/gtest.h>

#include <QProcess>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/profile.h"
#include "view/gui_env.h"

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

}  // namespace
