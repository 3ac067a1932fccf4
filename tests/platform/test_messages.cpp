#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <string>
#include <vector>

#include "platform/messages.h"
#include "view/gui_env.h"

namespace {

// Records, in order, the events dispatched and the idle passes run.
class PumpTrace : public ::testing::Test, public WithGuiApp {
protected:
    PumpTrace()
    {
        QCoreApplication::processEvents();  // nothing of the start-up left in the queue
        AfxSetIdleHandler([this](long count) {
            if (count == 0)
                m_trace.push_back("idle");
            return false;
        });
    }
    ~PumpTrace() override { AfxSetIdleHandler(nullptr); }
    void Post(const std::string& name, bool quit = false)
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, name, quit] {
                m_trace.push_back(name);
                if (quit)
                    AfxPostQuitMessage(0);
            },
            Qt::QueuedConnection);
    }
    std::vector<std::string> m_trace;
};

}  // namespace

TEST_F(PumpTrace, EveryUnitOfBudgetIsOneIdlePassAfterWhatWasPending)
{
    struct Case {
        int budget;
        std::vector<std::string> trace;
    } cases[] = {
        {0, {}},
        {-3, {}},
        {1, {"a", "b", "idle"}},
        {3, {"a", "b", "idle", "idle", "idle"}},
    };
    for (const Case& c : cases) {
        m_trace.clear();
        Post("a");
        Post("b");
        PumpMessages(c.budget);
        EXPECT_EQ(m_trace, c.trace) << c.budget;
        QCoreApplication::processEvents();  // what a budget of 0 left
    }
    m_trace.clear();
    PumpMessages(128);  // an empty queue: every unit is an idle pass
    EXPECT_EQ(m_trace, std::vector<std::string>(128, "idle"));
}

// A quit taken from the queue ends the pump after its idle pass and stays
// requested, so that the main loop ends the program afterwards.
TEST_F(PumpTrace, AQuitEndsThePumpAndStaysRequested)
{
    Post("a");
    Post("quit", true);
    PumpMessages(128);
    EXPECT_EQ(m_trace, (std::vector<std::string>{"a", "quit", "idle"}));
    EXPECT_TRUE(AfxQuitPosted());
    m_trace.clear();
    PumpMessages(5);  // a later pump returns at once
    EXPECT_EQ(m_trace, std::vector<std::string>{"idle"});
    EXPECT_TRUE(AfxQuitPosted());
}
