// The real program started by the session bus for each client: QtDBus,
// gdbus and dbus-python as clients.
#include <gtest/gtest.h>

#include <QDBusServiceWatcher>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <signal.h>
#include <unistd.h>

#include <vector>

#include "bus_client.h"
#include "document/automation.h"
#include "view/gui_env.h"

namespace {

const QString kName = QLatin1String(kAutomationService);

// Every process that takes the activation name, in order.
class InstanceLog {
public:
    explicit InstanceLog(QDBusConnection bus)
        : m_watcher(kName, bus, QDBusServiceWatcher::WatchForOwnerChange)
    {
        QObject::connect(&m_watcher, &QDBusServiceWatcher::serviceOwnerChanged,
                         [this](const QString&, const QString&, const QString& owner) {
                             if (!owner.isEmpty())
                                 m_owners.push_back(owner);
                         });
    }
    const std::vector<QString>& Owners() const { return m_owners; }

private:
    QDBusServiceWatcher m_watcher;
    std::vector<QString> m_owners;
};

// gdbus with its output; false when it failed.
bool Gdbus(const QStringList& args, QString* out)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("gdbus"), args);
    bool ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    *out = QString::fromUtf8(p.readAll());
    return ok;
}

QStringList GdbusTo(const QString& dest, const QStringList& rest)
{
    return QStringList{QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"), dest,
                       QStringLiteral("--object-path"), QLatin1String(kAutomationPath)}
           + rest;
}

class Activation : public ::testing::Test, public WithGuiApp {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(RenewActivationFile(QStringLiteral(ZABO_BINARY)));
    }
    QString Path(const char* name) const { return m_dir.filePath(QLatin1String(name)); }
    uint Pid(const QString& name)
    {
        return m_watcherBus.interface()->servicePid(name).value();
    }
    // Takes the name by value: the owner log may grow while this waits.
    bool Ended(QString name)
    {
        return WaitUntil([&] { return !m_watcherBus.interface()->isServiceRegistered(name).value(); });
    }

    // As closing the window does.
    void CloseWindow(const QString& instance) { ASSERT_EQ(::kill(static_cast<pid_t>(Pid(instance)), SIGTERM), 0); }

    // No instance may outlive its test.
    void TearDown() override
    {
        for (const QString& instance : m_log.Owners())
            EXPECT_TRUE(Ended(instance)) << "an instance outlived its clients";
    }

    QTemporaryDir m_dir;
    QDBusConnection m_watcherBus = QDBusConnection::sessionBus();
    InstanceLog m_log{m_watcherBus};
};

TEST_F(Activation, TheActivationFileLeadsToTheProgramThatRanLast)
{
    const QString file = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/dbus-1/services/Zabo.Server.service");
    EXPECT_EQ(ActivationFilePath(), file);
    EXPECT_EQ(FileBytes(file), "[D-BUS Service]\nName=Zabo.Server\nExec=" + QByteArray(ZABO_BINARY) + " -Automation\n");

    const QString odd = m_dir.filePath(QStringLiteral("it's a dir/zabo"));
    ASSERT_TRUE(RenewActivationFile(odd));
    QByteArray quoted = "'" + odd.toUtf8().replace("'", "'\\''") + "'";
    EXPECT_EQ(FileBytes(file), "[D-BUS Service]\nName=Zabo.Server\nExec=" + quoted + " -Automation\n");
}

TEST_F(Activation, EachClientGetsAProcessOfItsOwnThatServesOnlyIt)
{
    BusClient a(QStringLiteral("a")), b(QStringLiteral("b")), third(QStringLiteral("third"));

    QDBusMessage first = a.Get(kName, QStringLiteral("hWnd"));
    ASSERT_EQ(first.type(), QDBusMessage::ReplyMessage) << first.errorMessage().toStdString();
    const QString ia = first.service();
    EXPECT_NE(Result(first).toInt(), 0) << "hWnd is the main window's handle";
    EXPECT_NE(Pid(ia), static_cast<uint>(getpid()));

    EXPECT_EQ(a.Set(ia, QStringLiteral("bAutoScroll"), false).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(Result(a.Get(ia, QStringLiteral("bAutoScroll"))), QVariant(false));
    const QString path = Path("a.log");
    EXPECT_EQ(Result(a.Server(ia, QStringLiteral("Open"), {path})), QVariant(true));
    for (const char* line : {"first\r\n", "second\r\n"})
        EXPECT_EQ(Result(a.Server(ia, QStringLiteral("Append"), {QLatin1String(line)})), QVariant(true));
    EXPECT_EQ(FileBytes(path), "first\r\nsecond\r\n");

    QDBusMessage second = b.Get(kName, QStringLiteral("hWnd"));
    ASSERT_EQ(second.type(), QDBusMessage::ReplyMessage) << second.errorMessage().toStdString();
    const QString ib = second.service();
    EXPECT_NE(ib, ia);
    EXPECT_NE(Pid(ib), Pid(ia));
    EXPECT_EQ(m_log.Owners(), (std::vector<QString>{ia, ib}));

    // Neither another QtDBus client nor the stock tool reaches a's instance.
    EXPECT_EQ(third.Get(ia, QStringLiteral("hWnd")).errorName(),
              QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
    QString out;
    EXPECT_FALSE(Gdbus(GdbusTo(ia, {QStringLiteral("--method"), QStringLiteral("Zabo.Server.Append"),
                                    QStringLiteral("'intruder\r\n'")}),
                       &out));
    EXPECT_TRUE(out.contains(QLatin1String("AccessDenied"))) << out.toStdString();
    EXPECT_EQ(FileBytes(path), "first\r\nsecond\r\n");

    a.Leave();
    EXPECT_TRUE(Ended(ia)) << "the instance outlived its client";
    EXPECT_TRUE(m_watcherBus.interface()->isServiceRegistered(ib).value()) << "b's instance went with a";
}

TEST_F(Activation, GdbusCreatesAnInstanceThatEndsWithIt)
{
    QString out;
    ASSERT_TRUE(Gdbus({QStringLiteral("introspect"), QStringLiteral("--session"), QStringLiteral("--dest"), kName,
                       QStringLiteral("--object-path"), QLatin1String(kAutomationPath)},
                      &out))
        << out.toStdString();
    for (const char* member : {"Open(in  s path,", "Append(in  s text,", "readwrite i hWnd", "readwrite b bAutoScroll"})
        EXPECT_TRUE(out.contains(QLatin1String(member))) << member << "\n" << out.toStdString();
    ASSERT_TRUE(WaitUntil([&] { return !m_log.Owners().empty(); }));
    // Nobody bound what that call started: it ends with its caller. Until it
    // has, it would answer the next call too.
    ASSERT_TRUE(Ended(kName));
    const size_t before = m_log.Owners().size();

    // gdbus introspects before it calls: one instance serves both.
    const QString path = Path("gdbus.log");
    ASSERT_TRUE(Gdbus(GdbusTo(kName, {QStringLiteral("--method"), QStringLiteral("Zabo.Server.Open"), path}), &out))
        << out.toStdString();
    EXPECT_EQ(out.trimmed(), QStringLiteral("(true,)"));
    EXPECT_TRUE(QFileInfo(path).isFile());
    ASSERT_TRUE(WaitUntil([&] { return m_log.Owners().size() > before; }));
    EXPECT_EQ(m_log.Owners().size(), before + 1);
}

TEST_F(Activation, DbusPythonDrivesAnInstanceAsTheGuideShows)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
        GTEST_SKIP() << "no system Python";
    const QString path = Path("py.log");
    const QString script = QStringLiteral(R"(
import dbus, sys
bus = dbus.SessionBus()
zabo = bus.get_object('Zabo.Server', '/Zabo/Server')
server = dbus.Interface(zabo, 'Zabo.Server')
props = dbus.Interface(zabo, 'org.freedesktop.DBus.Properties')
assert props.Get('Zabo.Server', 'hWnd') != 0
props.Set('Zabo.Server', 'bAutoScroll', True)
assert server.Open(sys.argv[1])
for i in range(3):
    assert server.Append('line %d\r\n' % i)
print('ok')
)");
    QProcess py;
    py.setProcessChannelMode(QProcess::MergedChannels);
    py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    ASSERT_TRUE(py.waitForFinished(60000));
    const QString out = QString::fromUtf8(py.readAll());
    if (out.contains(QLatin1String("No module named 'dbus'")))
        GTEST_SKIP() << "dbus-python is not installed";
    EXPECT_EQ(out.trimmed(), QStringLiteral("ok"));
    EXPECT_EQ(FileBytes(path), "line 0\r\nline 1\r\nline 2\r\n");
}

}  // namespace
