// The real program started by the session bus for each client: QtDBus,
// gdbus and dbus-python as clients.
#include <gtest/gtest.h>

#include <QDBusMetaType>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "bus_client.h"
#include "document/automation.h"
#include "platform/profile.h"
#include "tests/support/gui_env.h"

namespace {

// Calls sent to this name reach whichever process owns it at that moment, or make the bus start
// one when nobody does. A reply's service() is the unique name of the process that answered, so
// the tests take that from the first reply and use it to address one particular instance
// afterwards.
const QString kName = QLatin1String(kAutomationService);

// Every process that takes the activation name, in order.
class InstanceLog {
public:
    // The watcher's signals arrive through this thread's event loop, so Owners() can lag behind
    // the bus. A test that has just blocked in a child process must wait for the entry it expects
    // before it reads the list.
    explicit InstanceLog(QDBusConnection bus)
        : m_watcher(kName, bus, QDBusServiceWatcher::WatchForOwnerChange)
    {
        QObject::connect(&m_watcher, &QDBusServiceWatcher::serviceOwnerChanged,
                         [this](const QString&, const QString&, const QString& owner) {
                             // An owner change with an empty new owner means the name was
                             // released. Skipping those leaves one entry for each time the name
                             // was taken.
                             if (!owner.isEmpty())
                                 m_owners.push_back(owner);
                         });
    }
    const std::vector<QString>& Owners() const { return m_owners; }

private:
    QDBusServiceWatcher m_watcher;
    // Unique connection names, oldest first. They stay after the instance has gone, so the size
    // counts the instances that took the name during the test.
    std::vector<QString> m_owners;
};

// gdbus with its output; false when it failed.
bool Gdbus(const QStringList& args, QString* out)
{
    // Blocks without running this process's event loop, so owner changes caused by the call are
    // logged only later. Error output is merged into out, which lets a failed assertion print the
    // reason.
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("gdbus"), args);
    // waitForFinished is also false when gdbus could not be started. The exit code means something
    // only after a normal exit, hence the order of the tests.
    bool ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    *out = QString::fromUtf8(p.readAll());
    return ok;
}

// dest is either the activation name, which may start an instance, or the unique name of a running
// one. rest carries "--method", the method's full name and its arguments in gdbus's text form.
QStringList GdbusTo(const QString& dest, const QStringList& rest)
{
    return QStringList{QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"), dest,
                       QStringLiteral("--object-path"), QLatin1String(kAutomationPath)}
           + rest;
}

// Instances are called through BusClient connections or child processes, which can leave when a
// test wants them to. The fixture's own connection talks only to the bus itself, about names,
// process ids and activation, so it does not become a client that an instance would serve.
class Activation : public ::testing::Test, public WithGuiApp {
protected:
    // The activation file is written anew for each test because a test may have pointed it at a
    // program elsewhere: the first one leaves it naming a link in a temporary folder that is
    // deleted with its fixture. A failed assertion here skips the test body.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(RenewActivationFile(QStringLiteral(ZABO_BINARY)));
    }
    QString Path(const char* name) const { return m_dir.filePath(QLatin1String(name)); }
    // Takes a unique name as well as the activation name. The bus answers, not the instance, so
    // asking does not disturb it; a name without an owner gives 0.
    uint Pid(const QString& name)
    {
        return m_watcherBus.interface()->servicePid(name).value();
    }
    // Takes the name by value: the owner log may grow while this waits.
    bool Ended(QString name)
    {
        // For the activation name this means that it is free for the next instance; for a unique
        // name, that the connection has closed. Neither proves that the process has exited, so a
        // test that needs that looks in /proc.
        return WaitUntil([&] { return !m_watcherBus.interface()->isServiceRegistered(name).value(); });
    }


    // No instance may outlive its test.
    void TearDown() override
    {
        for (const QString& instance : m_log.Owners())
            EXPECT_TRUE(Ended(instance)) << "an instance outlived its clients";
    }

    // Deleted with the fixture, which is after TearDown, so the files are still there while the
    // last instances end.
    QTemporaryDir m_dir;
    QDBusConnection m_watcherBus = QDBusConnection::sessionBus();
    // Must be declared after m_watcherBus, which its initializer uses. Being a member, it listens
    // before the test body makes its first call.
    InstanceLog m_log{m_watcherBus};
};

// Checks the file's exact text, then lets the bus start the program from folders with awkward
// names and compares the command line the process really received.
TEST_F(Activation, TheActivationFileLeadsToTheProgramThatRanLast)
{
    const QString file = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/dbus-1/services/Zabo.Server.service");
    EXPECT_EQ(ActivationFilePath(), file);
    EXPECT_EQ(FileBytes(file), "[D-BUS Service]\nName=Zabo.Server\nExec=" + QByteArray(ZABO_BINARY) + " -Automation\n");

    // Folder names with characters that the bus's file and its shell-like
    // split both give a meaning of their own: the instance still starts from
    // exactly that path.
    for (const char* folder : {"it's a dir", "back\\slash \\s", "tab\tand \"quotes\"", "$HOME `id` 100%"}) {
        SCOPED_TRACE(folder);
        const QString dir = m_dir.filePath(QString::fromUtf8(folder));
        const QString program = dir + QStringLiteral("/zabo");
        ASSERT_TRUE(QDir().mkpath(dir));
        // A link gives the same binary a second path. The process's command line shows the path it
        // was started by, so it tells whether the bus read the quoted path back correctly.
        ASSERT_TRUE(QFile::link(QStringLiteral(ZABO_BINARY), program));
        ASSERT_TRUE(RenewActivationFile(program));
        // Calls of one connection are served in order: the bus has reread its files.
        ASSERT_TRUE(QDBusConnection::sessionBus()
                        .call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                             QStringLiteral("/org/freedesktop/DBus"),
                                                             QStringLiteral("org.freedesktop.DBus"),
                                                             QStringLiteral("ReloadConfig")))
                        .type()
                    == QDBusMessage::ReplyMessage);
        BusClient client(QStringLiteral("odd"));
        // The property's value does not matter here: a call to the name is what makes the bus
        // start the program.
        const QDBusMessage reply = client.Get(kName, QStringLiteral("hWnd"));
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        const QByteArray cmdline = FileBytes(QStringLiteral("/proc/%1/cmdline").arg(Pid(reply.service())));
        // The kernel ends each argument with a NUL byte. The length is given because the literal
        // begins with one and would otherwise count as empty: 1 NUL, 11 characters of
        // "-Automation" and 1 NUL make 13.
        EXPECT_EQ(cmdline, QFile::encodeName(program) + QByteArray("\0-Automation\0", 13));
        client.Leave();
        // The next folder's call must start a new process. With the name still owned, it would be
        // answered by this one, under the previous path.
        ASSERT_TRUE(Ended(kName));
    }
}

TEST_F(Activation, EachClientGetsAProcessOfItsOwnThatServesOnlyIt)
{
    // Three separate connections, which the bus sees as three clients. Those that have not left by
    // the end of the body leave in their destructors, before TearDown waits for the instances to
    // end.
    BusClient a(QStringLiteral("a")), b(QStringLiteral("b")), third(QStringLiteral("third"));

    QDBusMessage first = a.Get(kName, QStringLiteral("hWnd"));
    ASSERT_EQ(first.type(), QDBusMessage::ReplyMessage) << first.errorMessage().toStdString();
    const QString ia = first.service();
    EXPECT_NE(Result(first).toInt(), 0) << "hWnd is the main window's handle";
    EXPECT_NE(Pid(ia), static_cast<uint>(getpid()));

    // Makes a's instance differ from a fresh one, which reads true. Below, the value tells which
    // instance answered: third reads true through the same address where a still reads false.
    EXPECT_EQ(a.Set(ia, QStringLiteral("bAutoScroll"), false).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(Result(a.Get(ia, QStringLiteral("bAutoScroll"))), QVariant(false));
    const QString path = Path("a.log");
    EXPECT_EQ(Result(a.Server(ia, QStringLiteral("Open"), {path})), QVariant(true));
    for (const char* line : {"first\r\n", "second\r\n"})
        EXPECT_EQ(Result(a.Server(ia, QStringLiteral("Append"), {QLatin1String(line)})), QVariant(true));
    EXPECT_EQ(FileBytes(path), "first\r\nsecond\r\n");

    // Once the name is free again, the next client activates a new process.
    ASSERT_TRUE(Ended(kName));
    QDBusMessage second = b.Get(kName, QStringLiteral("hWnd"));
    ASSERT_EQ(second.type(), QDBusMessage::ReplyMessage) << second.errorMessage().toStdString();
    const QString ib = second.service();
    EXPECT_NE(ib, ia);
    EXPECT_NE(Pid(ib), Pid(ia));
    // Exactly two entries: a's later calls, made to its unique name, started nothing more.
    EXPECT_EQ(m_log.Owners(), (std::vector<QString>{ia, ib}));

    // Neither another QtDBus client nor the stock tool reaches a's document:
    // calling a's instance, they are served by instances of their own.
    EXPECT_EQ(Result(third.Get(ia, QStringLiteral("bAutoScroll"))), QVariant(true));
    QString out;
    // The inner quotes make the argument a string in gdbus's syntax; the CR and LF inside them are
    // real bytes.
    EXPECT_TRUE(Gdbus(GdbusTo(ia, {QStringLiteral("--method"), QStringLiteral("Zabo.Server.Append"),
                                   QStringLiteral("'intruder\r\n'")}),
                      &out));
    EXPECT_EQ(out.trimmed(), QStringLiteral("(false,)")) << "an instance without a file writes nothing";
    EXPECT_EQ(Result(a.Get(ia, QStringLiteral("bAutoScroll"))), QVariant(false));
    EXPECT_EQ(FileBytes(path), "first\r\nsecond\r\n");

    // The instance goes once its client and those it relays have left.
    a.Leave();
    EXPECT_TRUE(m_watcherBus.interface()->isServiceRegistered(ia).value()) << "third's calls lost their way";
    third.Leave();
    EXPECT_TRUE(Ended(ia)) << "the instance outlived its clients";
    EXPECT_TRUE(m_watcherBus.interface()->isServiceRegistered(ib).value()) << "b's instance went with a";
}

// The address sanitizer keeps freed memory for a while, on purpose.
#ifdef __SANITIZE_ADDRESS__
constexpr bool kFreedMemoryKept = true;
#else
// Taken from the build of this test, while the memory measured is that of the started program, so
// both have to be built with the same sanitizer setting.
constexpr bool kFreedMemoryKept = false;
#endif

// The instance's resident memory, in MiB.
long ResidentMiB(uint pid)
{
    // A row such as "VmRSS:   123456 kB" loses its 6-character label and the blanks, and the first
    // field, 123456, divided by 1024 gives 120. If the process has gone, no row matches and the
    // result is 0.
    long kib = 0;
    for (const QByteArray& row : FileBytes(QStringLiteral("/proc/%1/status").arg(pid)).split('\n'))
        if (row.startsWith("VmRSS:"))
            kib = row.mid(6).trimmed().split(' ').value(0).toLong();
    return kib / 1024;
}

// All calls go to one instance in the order of the table, so each Append acts on what the Open
// before it left. Any box raised along the way stays unanswered while the later calls are made.
TEST_F(Activation, CallsThatRaiseAMessageAnswerAtOnceAndTheInstanceStillEndsWithItsClient)
{
    const QString dir = Path("folder"), fifo = Path("fifo"), log = Path("run.log");
    ASSERT_TRUE(QDir().mkdir(dir));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // 104,857,600 characters after the slash, one byte each on the wire. That stays below the 128
    // MiB D-Bus allows for a message, so the call reaches the instance instead of being refused on
    // the way.
    const QString hugePath = QStringLiteral("/") + QString(100 << 20, QLatin1Char('p'));
    const QString hugeText = QString(100 << 20, QLatin1Char('t'));
    BusClient client(QStringLiteral("client"));
    const QDBusMessage bound = client.Get(kName, QStringLiteral("hWnd"));
    ASSERT_EQ(bound.type(), QDBusMessage::ReplyMessage) << bound.errorMessage().toStdString();
    const QString instance = bound.service();
    const uint pid = Pid(instance);
    // Measured after the first reply, so what the program needs to start is part of the baseline
    // and only growth caused by the calls counts.
    const long startMiB = ResidentMiB(pid);
    const struct {
        const char* what;
        const char* member;
        QString arg;
        bool result;
    } calls[] = {
        {"Open of a folder", "Open", dir, false},
        {"Open of a FIFO", "Open", fifo, false},
        {"Open of /dev/null", "Open", QStringLiteral("/dev/null"), false},
        {"Open of /dev/zero", "Open", QStringLiteral("/dev/zero"), false},
        {"Open in a missing folder", "Open", Path("no/such/run.log"), false},
        {"Open of a 100 MB path", "Open", hugePath, false},
        {"Open of a file of the kernel's", "Open", QStringLiteral("/proc/self/status"), true},
        {"Append to it", "Append", QStringLiteral("x\r\n"), false},
        {"Open of a control file", "Open", QStringLiteral("/proc/self/comm"), true},
        {"Append to it", "Append", QStringLiteral("renamed\r\n"), false},
        {"Open of a log", "Open", log, true},
        {"Append of 8192 bytes", "Append", QString(8192, QLatin1Char('x')), false},
        {"Append of 100 MB", "Append", hugeText, false},
        {"Append that fits", "Append", QStringLiteral("kept\r\n"), true},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.what);
        // Far sooner than a box that waits for the user would let it.
        const QDBusMessage reply = client.Server(instance, QLatin1String(c.member), {c.arg}, 10000);
        // A call that runs into the 10 s limit comes back as an error message, so an instance
        // stuck behind a box or a FIFO fails here.
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorName().toStdString();
        EXPECT_EQ(Result(reply), QVariant(c.result));
    }
    // The refused appends of 8192 bytes and 100 MB left nothing behind, not even a part, and the
    // stream still took the short line after them.
    EXPECT_EQ(FileBytes(log), "kept\r\n");
    // Writing to a comm file renames a thread, and each thread has a folder of its own under task.
    // The prefix is compared because the kernel ends the name with a line feed.
    for (const QFileInfo& task : QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        EXPECT_FALSE(FileBytes(task.filePath() + QStringLiteral("/comm")).startsWith("renamed")) << "a thread was renamed";
    // Nothing of the huge calls is held once they are answered.
    if (!kFreedMemoryKept) {
        // The margin of 64 MiB is less than one of the 100 MiB strings even at a byte per
        // character, so a single copy still held would exceed it.
        EXPECT_LT(ResidentMiB(pid), startMiB + 64) << "resident at the start: " << startMiB << " MiB";
    }
    // Its boxes open, the instance goes with its client.
    client.Leave();
    EXPECT_TRUE(Ended(instance)) << "the instance outlived its client";
}

TEST_F(Activation, AClientsFilesStayOutOfTheRecentFileList)
{
    ASSERT_TRUE(WriteProfileString(Settings::RecentFileSection, "File1", "/logs/the-user's.log"));
    BusClient client(QStringLiteral("client"));
    const QDBusMessage bound = client.Get(kName, QStringLiteral("hWnd"));
    ASSERT_EQ(bound.type(), QDBusMessage::ReplyMessage) << bound.errorMessage().toStdString();
    const QString instance = bound.service();
    const uint pid = Pid(instance);
    // Both opens must succeed, or the unchanged list below would prove nothing.
    for (const QString& path : {Path("client.log"), QStringLiteral("/proc/self/comm")})
        EXPECT_EQ(Result(client.Server(instance, QStringLiteral("Open"), {path})), QVariant(true));
    client.Leave();
    // The list is written back as the instance ends.
    ASSERT_TRUE(WaitUntil([pid] { return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)); }));
    EXPECT_EQ(GetProfileString(Settings::RecentFileSection, "File1"), "/logs/the-user's.log");
    // Still empty, so neither opened path was put in front and pushed the user's entry down.
    EXPECT_EQ(GetProfileString(Settings::RecentFileSection, "File2"), "");
}

// The instance's own window reads the file on screen as soon as it changes:
// its stream must follow every open, also of a file with nothing in it.
TEST_F(Activation, AppendsAfterOpeningAnEmptyFileGoToThatFile)
{
    BusClient client(QStringLiteral("client"));
    const QString a = Path("a.log"), missing = Path("missing.log"), empty = Path("empty.log");
    QFile(empty).open(QIODevice::WriteOnly);
    const QString instance = client.Get(kName, QStringLiteral("hWnd")).service();
    for (const QString& b : {missing, empty}) {
        SCOPED_TRACE(b.toStdString());
        // Each round starts without a.log, so the single line expected in it below can only come
        // from this round. The instance is the same in both rounds.
        QFile::remove(a);
        EXPECT_EQ(Result(client.Server(instance, QStringLiteral("Open"), {a})), QVariant(true));
        EXPECT_EQ(Result(client.Server(instance, QStringLiteral("Append"), {QStringLiteral("line for a\r\n")})),
                  QVariant(true));
        EXPECT_EQ(Result(client.Server(instance, QStringLiteral("Open"), {b})), QVariant(true));
        EXPECT_EQ(Result(client.Server(instance, QStringLiteral("Append"), {QStringLiteral("line for b\r\n")})),
                  QVariant(true));
        // A stream that had stayed on the first file would show here as a second line, with b's
        // file empty or missing.
        EXPECT_EQ(FileBytes(a), "line for a\r\n");
        EXPECT_EQ(FileBytes(b), "line for b\r\n");
    }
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
    // The child process ran while this thread's event loop stood still, so the owner change may
    // not have been delivered yet.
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
    // Introspection and the method call are two messages. Had each started its own instance, the
    // log would have grown by two.
    EXPECT_EQ(m_log.Owners().size(), before + 1);
}

TEST_F(Activation, AnInstanceStartedWithoutACallEnds)
{
    QDBusConnectionInterface* bus = m_watcherBus.interface();
    // QtDBus can only send types it knows. This registers the string map that the bus method below
    // takes as its argument.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    // The bus, not this process, starts the instance, so setting a variable here would not reach
    // it. The bus is asked to pass the variable on to the programs it starts from now on.
    ASSERT_EQ(m_watcherBus
                  .call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("UpdateActivationEnvironment"))
                        << QVariant::fromValue(QMap<QString, QString>{{QStringLiteral("ZABO_AUTOMATION_WAIT_MS"),
                                                                       QStringLiteral("500")}}))
                  .type(),
              QDBusMessage::ReplyMessage);
    // A client that only had the instance started, and left.
    ASSERT_TRUE(bus->startService(kName).isValid());
    ASSERT_TRUE(bus->isServiceRegistered(kName).value());
    ASSERT_TRUE(WaitUntil([&] { return m_log.Owners().size() == 1; }));
    EXPECT_TRUE(Ended(m_log.Owners()[0])) << "nobody bound it, yet it stayed";
}

TEST_F(Activation, DbusPythonDrivesAnInstanceAsTheGuideShows)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
        GTEST_SKIP() << "no system Python";
    const QString path = Path("py.log");
    // In a raw literal the \r\n reaches Python as an escape, which Python turns into the two
    // bytes. get_object resolves the name to its owner once, so every call of the script goes to
    // the same instance. A failed assert prints a traceback, and the output is then no longer just
    // "ok".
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
    // Checked before the result, since a missing module also ends the script with a traceback and
    // would look like a failure of the server.
    if (out.contains(QLatin1String("No module named 'dbus'")))
        GTEST_SKIP() << "dbus-python is not installed";
    EXPECT_EQ(out.trimmed(), QStringLiteral("ok"));
    EXPECT_EQ(FileBytes(path), "line 0\r\nline 1\r\nline 2\r\n");
}

// Clients that all start at once, of every kind: each is served by an
// instance of its own, the first time, and writes only its own file.
TEST_F(Activation, ClientsStartedTogetherEachGetAnInstanceOfTheirOwn)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
        GTEST_SKIP() << "no system Python";
    const QString script = QStringLiteral(R"(
import dbus, sys
zabo = dbus.SessionBus().get_object('Zabo.Server', '/Zabo/Server')
server = dbus.Interface(zabo, 'Zabo.Server')
assert server.Open(sys.argv[1])
for i in range(3):
    assert server.Append('%s %d\r\n' % (sys.argv[2], i))
print('ok')
)");
    struct Client {
        // A QProcess can be neither copied nor moved, but the vector moves its elements as it
        // grows. The pointer keeps the process in place.
        std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
        QString path;
        QByteArray written;
    };
    std::vector<Client> clients;
    auto add = [&](const QString& program, const QStringList& args, const QString& path, const QByteArray& written) {
        Client c;
        c.path = path;
        c.written = written;
        c.process->setProcessChannelMode(QProcess::MergedChannels);
        // Returns without waiting for the child to finish, so the 40 Python and 5 gdbus clients
        // overlap instead of running in turn.
        c.process->start(program, args);
        clients.push_back(std::move(c));
    };
    for (int i = 0; i < 40; ++i) {
        const QString tag = QStringLiteral("py%1").arg(i), path = Path(qPrintable(tag + ".log"));
        // For i = 7 the file must hold "py7 0", "py7 1" and "py7 2", each ended by CR LF. The tag
        // in each line would reveal text that went to another client's file.
        add(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path, tag}, path,
            (tag + " 0\r\n" + tag + " 1\r\n" + tag + " 2\r\n").toUtf8());
    }
    for (int i = 0; i < 5; ++i) {
        const QString path = Path(qPrintable(QStringLiteral("gdbus%1.log").arg(i)));
        // These clients only open a file, so it must exist and be empty. FileBytes tells that
        // apart from a file that was never created.
        add(QStringLiteral("gdbus"), GdbusTo(kName, {QStringLiteral("--method"), QStringLiteral("Zabo.Server.Open"), path}),
            path, QByteArray());
    }
    for (Client& c : clients) {
        SCOPED_TRACE(c.path.toStdString());
        ASSERT_TRUE(c.process->waitForFinished(120000));
        const QString out = QString::fromUtf8(c.process->readAll()).trimmed();
        if (out.contains(QLatin1String("No module named 'dbus'")))
            GTEST_SKIP() << "dbus-python is not installed";
        if (c.process->program() == QLatin1String("/usr/bin/python3")) {
            // Only the last line is compared, so messages the interpreter prints earlier do not
            // fail the test.
            EXPECT_EQ(out.split(QLatin1Char('\n')).last(), QStringLiteral("ok"));
        } else if (c.process->program() == QLatin1String("gdbus")) {
            EXPECT_EQ(out, QStringLiteral("(true,)"));
        }
        EXPECT_EQ(FileBytes(c.path), c.written);
    }
}

TEST(ZaboTail, RefusesWhatZaboCouldNotWrite)
{
    QTemporaryDir dir;
    const QString readOnly = dir.filePath(QStringLiteral("ro.log"));
    QFile(readOnly).open(QIODevice::WriteOnly);
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner);
    struct Case {
        QStringList args;
        int code;
        const char* told = "";
    };
    // Exit code 2 answers a wrong number of arguments, 1 a target that is refused.
    std::vector<Case> cases = {
        {{}, 2},
        {{QStringLiteral("a"), QStringLiteral("b")}, 2},
        {{dir.path()}, 1},
        {{QStringLiteral("/proc/self/comm")}, 1, "it is not a regular file"},
    };
    if (geteuid() != 0) {  // root may write it anyway
        cases.push_back({{readOnly}, 1});
    } else {
        // Names another user planted, leading to our file: a link in a shared
        // sticky folder, a link in a folder of that user's own, a hard link in
        // a folder every user may write to.
        auto folder = [&](const char* name, mode_t mode, uid_t owner) {
            const QString path = dir.filePath(QLatin1String(name));
            EXPECT_TRUE(QDir().mkdir(path));
            EXPECT_EQ(::chown(QFile::encodeName(path).constData(), owner, owner), 0);
            EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
            return path + QStringLiteral("/run.log");
        };
        for (const QString& link : {folder("sticky", 01777, 0), folder("theirs", 0755, 65534)}) {
            ASSERT_TRUE(QFile::link(readOnly, link));
            // lchown changes the owner of the link itself. chown would follow it and give the
            // target file away.
            ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), 65534, 65534), 0);
            cases.push_back({{link}, 1, "it is a link another user owns in a folder others may write to"});
        }
        const QString hardLink = folder("open", 0777, 0);
        // From here on the target has two names, and the programs start only in the loop below.
        // The symbolic links must therefore be refused for their own reason although their target
        // also has a hard link.
        ASSERT_EQ(::link(QFile::encodeName(readOnly).constData(), QFile::encodeName(hardLink).constData()), 0);
        cases.push_back({{hardLink}, 1, "it is a file with other names (hard links)"});
    }
    for (const Case& c : cases) {
        QProcess tail;
        tail.start(QStringLiteral(ZABO_TAIL_BINARY), c.args);
        tail.write("planted\n");
        // Ends the input after the planted line, so a program that reads to the end of its input
        // can finish.
        tail.closeWriteChannel();
        ASSERT_TRUE(tail.waitForFinished(60000));
        EXPECT_EQ(tail.exitCode(), c.code) << c.args.join(QLatin1Char(' ')).toStdString();
        const QString told = QString::fromLocal8Bit(tail.readAllStandardError());
        EXPECT_TRUE(told.contains(QLatin1String(c.told))) << told.toStdString();
    }
    // The file behind the planted names is still empty: no run passed the line on before it
    // refused.
    EXPECT_EQ(FileBytes(readOnly), QByteArray());
}

}  // namespace
