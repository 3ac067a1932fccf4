// Two clients append 100 000 lines each to instances of their own at full
// speed; one of them is killed in the middle. No instance crashes, every line
// a client was told is written is in its file once and whole, and the killed
// client's instance closes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <string>

#include "document/automation.h"
#include "tests/support/file_contents.h"
#include "tests/hardening/load_lines.h"
#include "tests/support/gui_env.h"

namespace {

constexpr int kLines = 100000;
constexpr int kKillAfter = 40000;

// One instance started with the automation switch, and the client that binds to it.
struct Pair {
    QProcess instance, client;
    QString path, name;
    int reported = 0;  // lines the client was told are written

    // Reads what the client printed; false when it printed nothing new.
    bool ReadClient()
    {
        bool any = false;
        while (client.canReadLine()) {
            const QByteArray line = client.readLine().trimmed();
            any = true;
            if (line.startsWith("bound "))
                name = QString::fromUtf8(line.mid(6));
            else if (line.startsWith("lines "))
                reported = line.mid(6).toInt();
        }
        return any;
    }
};

class AutomationLoad : public ::testing::Test, public WithGuiApp {
protected:
    bool NameOwned()
    {
        return m_bus.interface()->isServiceRegistered(QLatin1String(kAutomationService)).value();
    }
    // Waits for cond, pumping the clients' output; false after the deadline.
    bool Wait(const std::function<bool()>& cond, int ms = 50000)
    {
        QDeadlineTimer deadline(ms);
        while (!cond()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents();
            for (auto& p : m_pairs)
                if (p->client.state() == QProcess::Running)
                    p->client.waitForReadyRead(5);
            for (auto& p : m_pairs)
                p->ReadClient();
        }
        return true;
    }

    // Starts an instance, waits until it owns the activation name, then lets
    // a client take it.
    Pair& Start(const char* tag, int randomStart, int longestPiece)
    {
        // The instance before has given up the name: this one takes it.
        EXPECT_TRUE(Wait([&] { return !NameOwned(); })) << "the name stayed taken";
        auto pair = std::make_unique<Pair>();
        pair->path = m_dir.filePath(QString::fromLatin1(tag) + QStringLiteral(".log"));
        pair->instance.setProcessChannelMode(QProcess::ForwardedChannels);
        pair->instance.start(QStringLiteral(ZABO_BINARY), {QStringLiteral("-Automation")});
        EXPECT_TRUE(pair->instance.waitForStarted());
        EXPECT_TRUE(Wait([&] { return NameOwned(); })) << "the instance never took the name";
        pair->client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        pair->client.start(QStringLiteral(CLIENT_BINARY),
                           {pair->path, QString::fromLatin1(tag), QString::number(kLines), QString::number(randomStart),
                            QString::number(longestPiece)});
        EXPECT_TRUE(pair->client.waitForStarted()) << pair->client.errorString().toStdString();
        Pair& p = *pair;
        m_pairs.push_back(std::move(pair));
        EXPECT_TRUE(Wait([&] { return !p.name.isEmpty(); })) << "the client never bound";
        return p;
    }

    bool Ended(QProcess& p) { return p.state() == QProcess::NotRunning || p.waitForFinished(50000); }

    void TearDown() override
    {
        for (auto& p : m_pairs)
            for (QProcess* proc : {&p->client, &p->instance})
                if (proc->state() != QProcess::NotRunning) {
                    proc->kill();
                    proc->waitForFinished();
                }
    }

    QTemporaryDir m_dir;
    QDBusConnection m_bus = QDBusConnection::sessionBus();
    std::vector<std::unique_ptr<Pair>> m_pairs;
};

TEST_F(AutomationLoad, TwoClientsAtFullSpeedOneKilledInTheMiddle)
{
    ASSERT_TRUE(m_bus.isConnected()) << "no session bus";
    // Smaller pieces make more calls, so that the kill falls in the middle.
    Pair& killed = Start("killed", 1, 1000);
    Pair& survivor = Start("survivor", 2, 4000);
    ASSERT_NE(killed.name, survivor.name);

    ASSERT_TRUE(Wait([&] { return killed.reported >= kKillAfter; }));
    killed.client.kill();
    ASSERT_TRUE(Ended(killed.client));
    killed.ReadClient();
    ASSERT_EQ(killed.client.exitStatus(), QProcess::CrashExit) << "the client ended before the kill";
    ASSERT_LT(killed.reported, kLines);

    // Its instance closes as its client leaves the bus, normally.
    ASSERT_TRUE(Ended(killed.instance)) << "the killed client's instance stayed";
    EXPECT_EQ(killed.instance.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(killed.instance.exitCode(), 0);

    // The other goes on to its end, and its instance closes after it.
    ASSERT_TRUE(Ended(survivor.client));
    survivor.ReadClient();
    EXPECT_EQ(survivor.client.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(survivor.client.exitCode(), 0);
    EXPECT_EQ(survivor.reported, kLines);
    ASSERT_TRUE(Ended(survivor.instance));
    EXPECT_EQ(survivor.instance.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(survivor.instance.exitCode(), 0);

    const std::string all = LoadLines("survivor", kLines);
    EXPECT_TRUE(FileContents(survivor.path.toStdString()) == all) << "the survivor's file is not its lines, each once";

    // The killed client's file: whole lines from the start, each once, at
    // least as many as it was told were written.
    const std::string text = LoadLines("killed", kLines), file = FileContents(killed.path.toStdString());
    EXPECT_TRUE(text.compare(0, file.size(), file) == 0) << "not the client's lines in order";
    EXPECT_TRUE(file.empty() || (file.size() >= 2 && file.compare(file.size() - 2, 2, "\r\n") == 0)) << "a partial line";
    int lines = 0;
    for (size_t at = file.find("\r\n"); at != std::string::npos; at = file.find("\r\n", at + 2))
        ++lines;
    EXPECT_GE(lines, killed.reported);
}

}  // namespace
