// The document on a real session bus, served in this process, called by
// clients with connections of their own.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <QXmlStreamReader>

#include <memory>
#include <optional>
#include <set>

#include "bus_client.h"
#include "document/automation.h"
#include "document/doc.h"
#include "view/screen_host.h"
#include "platform/appstate.h"
#include "tests/support/message_recorder.h"
#include "tests/support/gui_env.h"

namespace {

// The well-known name serves for first contact only. It is released once a client binds, so later
// calls in a test go to m_strServer instead.
const QString kName = QLatin1String(kAutomationService);

// Publishes a fresh document for each test. Tests set or read m_pDoc directly and compare that
// with what a BusClient sees over the bus, so a value that crosses the bus is checked at both
// ends.
class Adaptor : public ::testing::Test, public WithGuiApp {
protected:
    // The open handler and the relay program are set before PublishDocument, because calls may
    // arrive as soon as the document is on the bus.
    void SetUp() override
    {
        m_pDoc = std::make_unique<CDoc>(ScreenHost());
        // The application's open: the same path again only keeps the document.
        AfxSetOpenDocumentHandler([this](const char* path) -> CDocument* {
            // A null path asks for a new, unnamed document. As with a path, failure is reported as
            // a null document.
            if (!path)
                return m_pDoc->OnNewDocument() ? m_pDoc.get() : nullptr;
            // Returning here skips OnOpenDocument, so the handler itself changes nothing when a
            // path is opened twice. The emptied display that OpenAndAppendWriteExactlyTheLines
            // expects comes from outside this handler.
            if (m_pDoc->GetPathName() == path)
                return m_pDoc.get();
            return m_pDoc->OnOpenDocument(path) ? m_pDoc.get() : nullptr;
        });
        // The program started to serve callers after the first. ZABO_BINARY is a string supplied
        // by the build.
        SetRelayProgram(QStringLiteral(ZABO_BINARY));
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against an
        // unpublished document.
        ASSERT_TRUE(PublishDocument(m_pDoc.get()));
        // The connection's unique name keeps reaching this process after the well-known name is
        // gone.
        m_strServer = QDBusConnection::sessionBus().baseService();
    }
    // The document leaves the bus first, while the handler and m_pDoc still exist. The handler
    // captures this, so it must not outlive the fixture.
    void TearDown() override
    {
        WithdrawDocument();
        AfxSetOpenDocumentHandler(nullptr);
    }
    // Gives an absolute path without creating the file. Open answers a relative path with
    // InvalidArgs.
    QString Path(const char* name) const { return m_dir.filePath(QLatin1String(name)); }

    // Members are destroyed in reverse order, so the document goes before the message recorder and
    // before this folder is deleted with its files.
    QTemporaryDir m_dir;
    MessageRecorder m_boxes;
    std::unique_ptr<CDoc> m_pDoc;
    QString m_strServer;
};

// Names of the instances started for relayed callers.
QStringList RelayedInstances(BusClient& c)
{
    // filter matches the text anywhere in a name; with no instance running the list is empty.
    return c.Bus().interface()->registeredServiceNames().value().filter(QStringLiteral("Zabo.Relayed."));
}

TEST_F(Adaptor, TheFirstCallerIsTheClientAndAnotherGetsAnInstanceOfItsOwn)
{
    BusClient a(QStringLiteral("a")), b(QStringLiteral("b"));
    // A value that only this document holds: reading 0x1234 proves the call came here, reading 7
    // proves it went to b's process.
    m_pDoc->m_hWndMain = 0x1234;
    EXPECT_EQ(a.Owner(kName), m_strServer);
    // Looking at the interface binds nobody.
    EXPECT_EQ(b.Call(kName, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect")).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(a.Owner(kName), m_strServer);

    // The first property read binds a as the client, which the introspection above did not do.
    EXPECT_EQ(Result(a.Get(kName, QStringLiteral("hWnd"))).toInt(), 0x1234);
    // Until the name is free, a newly started client would still reach this process, hence the
    // wait before b goes on.
    EXPECT_TRUE(WaitUntil([&] { return !a.HasOwner(kName); })) << "the next activation must start a new process";

    // b reached this instance too, as clients that start together do: its
    // calls go to a process of its own, and this document sees none of them.
    const QString path = Path("b.log");
    // b has to use the unique name here, since the well-known one no longer has an owner.
    EXPECT_EQ(b.Set(m_strServer, QStringLiteral("hWnd"), 7).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(Result(b.Get(m_strServer, QStringLiteral("hWnd"))).toInt(), 7);
    EXPECT_EQ(Result(b.Server(m_strServer, QStringLiteral("Open"), {path})), QVariant(true));
    EXPECT_EQ(Result(b.Server(m_strServer, QStringLiteral("Append"), {QStringLiteral("b\r\n")})), QVariant(true));
    EXPECT_EQ(b.Call(m_strServer, QLatin1String(kAutomationInterface), QStringLiteral("Close")).errorName(),
              QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"));
    EXPECT_EQ(FileBytes(path), "b\r\n");
    EXPECT_EQ(m_pDoc->m_hWndMain, 0x1234);
    // Still unnamed, so b's Open never reached this document.
    EXPECT_EQ(m_pDoc->GetPathName(), "");
    EXPECT_TRUE(m_boxes.boxes.empty());
    // One instance for all five of b's calls: they share it rather than starting one each.
    EXPECT_EQ(RelayedInstances(a).size(), 1);

    // Leaving ends b's instance; this one still serves a.
    b.Leave();
    EXPECT_TRUE(WaitUntil([&] { return RelayedInstances(a).isEmpty(); })) << "b's instance outlived it";
    EXPECT_EQ(Result(a.Get(m_strServer, QStringLiteral("hWnd"))).toInt(), 0x1234);
}

// Flattens the introspection XML into strings and compares whole sets, so an extra member fails
// the test just as a missing one does.
TEST_F(Adaptor, IntrospectionShowsExactlyTheInterface)
{
    BusClient a(QStringLiteral("a"));
    QDBusMessage reply = a.Call(kName, QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                QStringLiteral("Introspect"));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    std::set<QString> interfaces, members;
    // The parser reports one element at a time, so the enclosing interface and method are
    // remembered here for the elements nested in them.
    QString iface, member;
    QXmlStreamReader xml(reply.arguments().value(0).toString());
    // atEnd() is also true after a parse error, which is why hasError() is checked after the loop.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto attr = xml.attributes();
        if (xml.name() == QLatin1String("interface")) {
            iface = attr.value("name").toString();
            interfaces.insert(iface);
        } else if (iface == QLatin1String(kAutomationInterface) && xml.name() == QLatin1String("property")) {
            members.insert(QStringLiteral("property %1 %2 %3")
                               .arg(attr.value("name"), attr.value("type"), attr.value("access")));
        } else if (iface == QLatin1String(kAutomationInterface)
                   && (xml.name() == QLatin1String("method") || xml.name() == QLatin1String("signal"))) {
            member = xml.name().toString() + QLatin1Char(' ') + attr.value("name").toString();
            members.insert(member);
        } else if (iface == QLatin1String(kAutomationInterface) && xml.name() == QLatin1String("arg")) {
            // An arg is recorded under its method: inside Open, direction "in" and type "s" give
            // "method Open in s".
            members.insert(QStringLiteral("%1 %2 %3").arg(member, attr.value("direction"), attr.value("type")));
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(interfaces, (std::set<QString>{QStringLiteral("Zabo.Server"),
                                             QStringLiteral("org.freedesktop.DBus.Properties"),
                                             QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                             QStringLiteral("org.freedesktop.DBus.Peer")}));
    // The type codes are D-Bus signatures: i is a 32-bit integer, b a boolean, s a string.
    EXPECT_EQ(members, (std::set<QString>{
                           QStringLiteral("property hWnd i readwrite"),
                           QStringLiteral("property bAutoScroll b readwrite"),
                           QStringLiteral("method Open"), QStringLiteral("method Open in s"),
                           QStringLiteral("method Open out b"), QStringLiteral("method Append"),
                           QStringLiteral("method Append in s"), QStringLiteral("method Append out b")}));
}

TEST_F(Adaptor, PropertiesReadAndWriteTheDocument)
{
    BusClient a(QStringLiteral("a"));
    m_pDoc->m_hWndMain = 5;
    m_pDoc->m_bAutoScroll = 1;
    // This read also binds a and gives up kName, so the calls below use m_strServer.
    EXPECT_TRUE(Result(a.Get(kName, QStringLiteral("bAutoScroll"))).toBool());

    EXPECT_EQ(a.Set(m_strServer, QStringLiteral("bAutoScroll"), false).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(m_pDoc->m_bAutoScroll, 0);
    EXPECT_EQ(a.Set(m_strServer, QStringLiteral("hWnd"), 77).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(m_pDoc->m_hWndMain, 77);
    EXPECT_EQ(Result(a.Get(m_strServer, QStringLiteral("hWnd"))).toInt(), 77);

    // GetAll answers with a map of variants, which arrives still marshalled; qdbus_cast unpacks
    // it.
    QVariantMap all = qdbus_cast<QVariantMap>(
        a.Call(m_strServer, kProps, QStringLiteral("GetAll"), {QLatin1String(kAutomationInterface)})
            .arguments()
            .value(0));
    EXPECT_EQ(all.value(QStringLiteral("hWnd")).toInt(), 77);
    EXPECT_EQ(all.value(QStringLiteral("bAutoScroll")), QVariant(false));
    EXPECT_EQ(all.size(), 2);
}

TEST_F(Adaptor, MalformedCallsGetErrorsAndChangeNothing)
{
    BusClient a(QStringLiteral("a"));
    m_pDoc->m_hWndMain = 5;
    const QString server = QLatin1String(kAutomationInterface);
    // Builds the three arguments of Properties.Set. The value is wrapped in QDBusVariant because
    // the method's signature is "ssv"; the type inside the variant is what these cases vary.
    auto set = [&](const char* name, const QVariant& v) {
        return QVariantList{server, QLatin1String(name), QVariant::fromValue(QDBusVariant(v))};
    };
    // error holds just the last part of the D-Bus error name; the loop puts the common prefix in
    // front.
    struct Case {
        const char* what;
        QString iface, member;
        QVariantList args;
        const char* error;
    } cases[] = {
        {"Open without a path", server, QStringLiteral("Open"), {}, "InvalidArgs"},
        {"Open of a number", server, QStringLiteral("Open"), {42}, "InvalidArgs"},
        {"Open of a relative path", server, QStringLiteral("Open"), {QStringLiteral("relative.log")}, "InvalidArgs"},
        {"Append of two texts", server, QStringLiteral("Append"), {QStringLiteral("a"), QStringLiteral("b")}, "InvalidArgs"},
        {"a method it lacks", server, QStringLiteral("Close"), {}, "UnknownMethod"},
        {"an interface it lacks", QStringLiteral("org.example.Other"), QStringLiteral("Open"), {QStringLiteral("x")}, "UnknownInterface"},
        {"a property it lacks", kProps, QStringLiteral("Get"), {server, QStringLiteral("Visible")}, "UnknownProperty"},
        {"a property of another interface", kProps, QStringLiteral("Get"), {QStringLiteral("org.example.Other"), QStringLiteral("hWnd")}, "UnknownInterface"},
        {"hWnd set to a text", kProps, QStringLiteral("Set"), set("hWnd", QStringLiteral("9")), "InvalidArgs"},
        {"hWnd set to an unsigned", kProps, QStringLiteral("Set"), set("hWnd", 9u), "InvalidArgs"},
        {"bAutoScroll set to a number", kProps, QStringLiteral("Set"), set("bAutoScroll", 0), "InvalidArgs"},
    };
    // EXPECT lets the remaining cases run after a failure, and what tells which one failed. Values
    // are not converted: the text "9" and the unsigned 9 are both refused for the signed hWnd, as
    // 0 is for the boolean.
    for (const Case& c : cases)
        EXPECT_EQ(a.Call(m_strServer, c.iface, c.member, c.args).errorName(),
                  QStringLiteral("org.freedesktop.DBus.Error.") + QLatin1String(c.error))
            << c.what;
    // Still 5, although two of the cases tried to set 9.
    EXPECT_EQ(m_pDoc->m_hWndMain, 5);
    EXPECT_EQ(m_pDoc->m_nLines, 0);
    // A relative path would have landed in this process's working directory.
    EXPECT_FALSE(QFile::exists(QStringLiteral("relative.log")));
    EXPECT_TRUE(m_boxes.boxes.empty());
}

TEST_F(Adaptor, OpenAndAppendWriteExactlyTheLines)
{
    BusClient a(QStringLiteral("a"));
    const QString path = Path("run.log");
    EXPECT_EQ(Result(a.Server(kName, QStringLiteral("Open"), {path})), QVariant(true));
    EXPECT_EQ(FileBytes(path), QByteArray());
    // Pieces need not end at line ends: "thr" and "ee\r\n" join into one line, and an empty text
    // succeeds without adding anything.
    for (const char* piece : {"one\r\n", "two\r\nthr", "ee\r\n", ""})
        EXPECT_EQ(Result(a.Server(m_strServer, QStringLiteral("Append"), {QString::fromUtf8(piece)})),
                  QVariant(true));
    // UTF-8 arrives and goes to the file in the code page; what it lacks is '?'.
    EXPECT_EQ(Result(a.Server(m_strServer, QStringLiteral("Append"), {QStringLiteral(u"日本 €\r\n")})),
              QVariant(true));
    // The two kanji take two bytes each (93 fa, 96 7b), and the euro sign becomes '?'.
    EXPECT_EQ(FileBytes(path), QByteArray("one\r\ntwo\r\nthree\r\n\x93\xfa\x96\x7b ?\r\n"));
    // Four line ends have arrived: one, two, three and the Japanese line. The split "three" counts
    // once.
    EXPECT_EQ(m_pDoc->m_nLines, 4);

    // Far beyond the pending buffer: refused with the document's message,
    // which shows once the call is answered.
    EXPECT_EQ(Result(a.Server(m_strServer, QStringLiteral("Append"), {QString(1 << 20, QLatin1Char('x'))})),
              QVariant(false));
    // ASSERT rather than EXPECT, since the next line indexes the first box.
    ASSERT_TRUE(WaitUntil([&] { return !m_boxes.boxes.empty(); }));
    EXPECT_EQ(m_boxes.boxes[0].text, "Append() の引数が長すぎます");

    // The same path again empties the display; the file keeps what it has.
    EXPECT_EQ(Result(a.Server(m_strServer, QStringLiteral("Open"), {path})), QVariant(true));
    EXPECT_EQ(m_pDoc->m_nLines, 0);
    EXPECT_EQ(Result(a.Server(m_strServer, QStringLiteral("Append"), {QStringLiteral("four\r\n")})),
              QVariant(true));
    // The count restarts with the second Open, so it is 1 while the file holds five lines. The
    // refused text left nothing in the file.
    EXPECT_EQ(m_pDoc->m_nLines, 1);
    EXPECT_EQ(FileBytes(path), QByteArray("one\r\ntwo\r\nthree\r\n\x93\xfa\x96\x7b ?\r\nfour\r\n"));

    // The parent folders do not exist, so the file can't be created.
    const QString nowhere = Path("no/such/folder.log");
    EXPECT_EQ(Result(a.Server(m_strServer, QStringLiteral("Open"), {nowhere})), QVariant(false));
    ASSERT_TRUE(WaitUntil([&] { return m_boxes.boxes.size() == 2; }));
    EXPECT_EQ(m_boxes.boxes[1].text, "can't open " + nowhere.toStdString());
}

// Sends two calls without waiting, then uses the message sink as an open box: while the sink has
// not returned, both answers must still arrive.
TEST_F(Adaptor, AMessageShowsOnlyOnceItsCallIsAnsweredAndHoldsNoOtherCall)
{
    BusClient a(QStringLiteral("a"));
    const QString path = Path("box.log");
    ASSERT_EQ(Result(a.Server(kName, QStringLiteral("Open"), {path})), QVariant(true));

    // asyncCall returns before the answer comes, so both calls can be under way together.
    auto append = [&](const QString& text) {
        return a.Bus().asyncCall(QDBusMessage::createMethodCall(m_strServer, QLatin1String(kAutomationPath),
                                                                QLatin1String(kAutomationInterface),
                                                                QStringLiteral("Append"))
                                 << text);
    };
    // A user who closes the box only once the client has its answer, and
    // meanwhile the next call is served.
    std::vector<std::string> shown;
    bool answeredWhileShown = false, nextServedWhileShown = false;
    QDBusPendingCall tooLong = append(QString(10000, QLatin1Char('x')));
    QDBusPendingCall next = append(QStringLiteral("after\r\n"));
    // Both waits run inside the sink, that is, while the box is open. If the box held up an
    // answer, its wait would run out and leave the flag false rather than hang the test.
    SetMessageSink([&](const std::string& text, int) {
        shown.push_back(text);
        answeredWhileShown = WaitUntil([&] { return tooLong.isFinished(); }, 5000);
        nextServedWhileShown = WaitUntil([&] { return next.isFinished(); }, 5000);
        return IDOK;
    });
    ASSERT_TRUE(WaitUntil([&] { return !shown.empty() && next.isFinished(); }));
    // The sink refers to locals of this test, so it is removed before they go out of scope.
    SetMessageSink(nullptr);

    EXPECT_EQ(shown, std::vector<std::string>{"Append() の引数が長すぎます"});
    EXPECT_TRUE(answeredWhileShown) << "the box held its call's answer";
    EXPECT_TRUE(nextServedWhileShown) << "the box held the next call";
    EXPECT_EQ(Result(tooLong.reply()), QVariant(false));
    EXPECT_EQ(Result(next.reply()), QVariant(true));
    // Only the second text is in the file; refusing the first did not disturb the call behind it.
    EXPECT_EQ(FileBytes(path), QByteArray("after\r\n"));
}

TEST_F(Adaptor, TheInstanceClosesWhenItsClientLeaves)
{
    // Stands in for the application's main window; the instance closing shows as this window no
    // longer being visible.
    QWidget main;
    main.show();
    AfxSetMainWnd(&main);
    BusClient creator(QStringLiteral("creator")), a(QStringLiteral("a"));
    const QString introspectable = QStringLiteral("org.freedesktop.DBus.Introspectable");
    ASSERT_EQ(creator.Call(kName, introspectable, QStringLiteral("Introspect")).type(), QDBusMessage::ReplyMessage);
    // Reading a property makes a the client, although creator called first. A new document's hWnd
    // is 0.
    ASSERT_EQ(Result(a.Get(kName, QStringLiteral("hWnd"))).toInt(), 0);
    creator.Leave();  // only the client counts once there is one
    // A round trip to the server gives it a chance to act on creator's departure before the window
    // is checked.
    a.Call(m_strServer, introspectable, QStringLiteral("Introspect"));
    EXPECT_TRUE(main.isVisible());
    a.Leave();
    EXPECT_TRUE(WaitUntil([&] { return !main.isVisible(); }));
    // main is a local, so the global pointer to it is cleared before it is destroyed.
    AfxSetMainWnd(nullptr);
}

TEST_F(Adaptor, AnInstanceThatNobodyBindsClosesWithItsFirstCaller)
{
    QWidget main;
    main.show();
    AfxSetMainWnd(&main);
    BusClient tool(QStringLiteral("tool"));
    ASSERT_EQ(tool.Call(kName, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect")).type(),
              QDBusMessage::ReplyMessage);
    // Still the owner: introspection bound nobody, so the close below comes from the first caller
    // leaving, not from a client.
    EXPECT_EQ(tool.Owner(kName), m_strServer);
    tool.Leave();
    EXPECT_TRUE(WaitUntil([&] { return !main.isVisible(); }));
    AfxSetMainWnd(nullptr);
}

TEST_F(Adaptor, AnInstanceThatNoClientBindsClosesAfterAWhile)
{
    QWidget main;
    AfxSetMainWnd(&main);
    // SetUp has already published by now, so the loop publishes again with the shorter wait in
    // place.
    qputenv("ZABO_AUTOMATION_WAIT_MS", "300");
    const struct {
        const char* what;
        bool bind;
    } cases[] = {{"nobody calls", false}, {"a client binds", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        main.show();
        ASSERT_TRUE(PublishDocument(m_pDoc.get()));
        // Connected in both cases but calling in only one. It lives until the end of the pass, so
        // its leaving can't be what closes the window.
        BusClient a(QStringLiteral("a"));
        if (c.bind) {
            ASSERT_EQ(a.Get(kName, QStringLiteral("hWnd")).type(), QDBusMessage::ReplyMessage);
        }
        // Three times the 300 ms wait, enough for an unbound instance to close and for a bound one
        // to show that it stays.
        RunEventsFor(900);
        EXPECT_EQ(main.isVisible(), c.bind);
    }
    // The environment belongs to the whole process; left set, it would shorten the wait for tests
    // that run later.
    qunsetenv("ZABO_AUTOMATION_WAIT_MS");
    AfxSetMainWnd(nullptr);
}

}  // namespace
