#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QTemporaryDir>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/document.h"
#include "platform/errno_text.h"
#include "tests/support/message_recorder.h"
#include "platform/messages.h"
#include "tests/support/gui_env.h"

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

namespace {

bool HasAsciiLetter(const std::string& text)
{
    for (unsigned char c : text)
        if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
            return true;
    return false;
}

// A document that loads nothing: the framework's open step alone.
struct CBareDocument : CDocument {
    void Serialize(CArchive&) override {}
};

}  // namespace

// The system's errors read as the rest of the interface: Japanese, each its
// own; any other by its name, in a Japanese sentence all the same.
TEST(Messages, ErrnoTextsAreJapanese)
{
    const int common[] = {ENOENT, EACCES, EPERM, EISDIR, ENOTDIR, ENOSPC, EDQUOT, EIO, ELOOP, ENAMETOOLONG, EROFS,
                          EMFILE, ENOMEM, EFBIG, EBUSY, ENXIO};
    std::vector<std::string> seen;
    for (int err : common) {
        const std::string text = ErrnoText(err);
        EXPECT_FALSE(text.empty()) << err;
        EXPECT_FALSE(HasAsciiLetter(text)) << err << ": " << text;
        for (const std::string& other : seen)
            EXPECT_NE(text, other) << err;
        seen.push_back(text);
    }
    const std::string other = ErrnoText(EXDEV);
    EXPECT_NE(other.find("システムのエラー"), std::string::npos) << other;
    EXPECT_NE(other.find("EXDEV " + std::to_string(EXDEV)), std::string::npos) << other;
}

// The framework's message for a file it cannot open names the reason in
// the same language as the rest of the message.
TEST(Messages, AnOpenThatFailsSaysWhyInJapanese)
{
    QTemporaryDir dir;
    const std::string base = dir.path().toStdString();
    ASSERT_EQ(::symlink((base + "/loop").c_str(), (base + "/loop").c_str()), 0);
    struct Case {
        std::string path;
        int err;
    } const cases[] = {
        {base + "/missing.log", ENOENT},
        {base + "/loop", ELOOP},
        {base + "/" + std::string(300, 'n'), ENAMETOOLONG},
    };
    for (const Case& c : cases) {
        MessageRecorder messages;
        CBareDocument doc;
        EXPECT_FALSE(doc.OnOpenDocument(c.path.c_str()));
        ASSERT_EQ(messages.boxes.size(), 1u);
        EXPECT_EQ(messages.boxes[0].text, c.path + " を開けません。\n" + ErrnoText(c.err));
        EXPECT_EQ(messages.boxes[0].text.find(std::strerror(c.err)), std::string::npos);
    }
}
