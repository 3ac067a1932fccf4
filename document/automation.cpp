#include "document/automation.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>

#include <climits>
#include <deque>
#include <map>
#include <set>

#include <dbus/dbus.h>

#include "document/automation_relay.h"
#include "document/doc.h"
#include "document/exec_line.h"
#include "text/codepage.h"
#include "platform/messages.h"

namespace {

const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kIntrospectableInterface = QStringLiteral("org.freedesktop.DBus.Introspectable");
const QString kHWnd = QStringLiteral("hWnd");
const QString kAutoScroll = QStringLiteral("bAutoScroll");

// The members of Zabo.Server; the properties change only when set, and no
// signal tells of it.
const char kServerInterfaceXml[] = R"(  <interface name="Zabo.Server">
    <property name="hWnd" type="i" access="readwrite">
      <annotation name="org.freedesktop.DBus.Property.EmitsChangedSignal" value="false"/>
    </property>
    <property name="bAutoScroll" type="b" access="readwrite">
      <annotation name="org.freedesktop.DBus.Property.EmitsChangedSignal" value="false"/>
    </property>
    <method name="Open">
      <arg name="path" type="s" direction="in"/>
      <arg type="b" direction="out"/>
    </method>
    <method name="Append">
      <arg name="text" type="s" direction="in"/>
      <arg type="b" direction="out"/>
    </method>
  </interface>
)";

const char kStandardInterfacesXml[] = R"(  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get">
      <arg name="interface_name" type="s" direction="in"/>
      <arg name="property_name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Set">
      <arg name="interface_name" type="s" direction="in"/>
      <arg name="property_name" type="s" direction="in"/>
      <arg name="value" type="v" direction="in"/>
    </method>
    <method name="GetAll">
      <arg name="interface_name" type="s" direction="in"/>
      <arg name="values" type="a{sv}" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect">
      <arg name="xml_data" type="s" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.DBus.Peer">
    <method name="Ping"/>
    <method name="GetMachineId">
      <arg name="machine_uuid" type="s" direction="out"/>
    </method>
  </interface>
)";

QString g_strRelayProgram;

// How long no new caller must arrive before a bound instance gives up the name.
constexpr int kReleaseQuietMs = 1000;

QString RelayProgram()
{
    return g_strRelayProgram.isEmpty() ? QCoreApplication::applicationFilePath() : g_strRelayProgram;
}

// How long an instance that no client has bound waits for one, unless
// ZABO_AUTOMATION_WAIT_MS says otherwise.
constexpr int kUnboundWaitMs = 30000;

int UnboundWaitMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("ZABO_AUTOMATION_WAIT_MS", &ok);
    return ok && ms > 0 ? ms : kUnboundWaitMs;
}

// From the event loop, not from inside the call that noticed: closing the
// window takes the document, and with it this object, away.
void CloseInstance()
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            if (!AfxCloseMainWnd())
                AfxPostQuitMessage(0);
        },
        Qt::QueuedConnection);
}

// The document on the bus. Calls run one at a time, in the order they came,
// and each is answered as soon as it has run: a message box that a call
// raises shows only after its answer has gone, without waiting for the user,
// so that no box holds a client's call or outlives the instance. Calls that
// arrive while one waits for the index wait their turn while the bus
// connection keeps being served. (Calls reach us as posted events, outside
// the bus library's locks, so a nested loop here is safe.)
class CAutomation : public QDBusVirtualObject {
    Q_OBJECT
public:
    CAutomation(CDoc* doc, const QDBusConnection& bus) : m_pDoc(doc), m_bus(bus)
    {
        // Without its bus no client can reach the instance any more.
        m_bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                      QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"), this,
                      SLOT(Close()));
        // A client that started the instance and left without a word is never seen.
        QTimer::singleShot(UnboundWaitMs(), this, [this] {
            if (!m_bBound)
                Close();
        });
    }
    // An instance started for a relay serves the relay's connection alone.
    void ServeOnly(const QString& client)
    {
        m_bBound = true;
        m_strClient = client;
        WatchPeer(client);
    }

    QString introspect(const QString& path) const override
    {
        (void)path;
        return QString::fromLatin1(kServerInterfaceXml);
    }

    bool handleMessage(const QDBusMessage& msg, const QDBusConnection& connection) override;
    QDBusConnection& Bus() { return m_bus; }

private slots:
    void Close();

private:
    void BindClient(const QString& client);
    void ReleaseName();
    void Relay(const QDBusMessage& msg);
    void WatchPeer(const QString& peer);
    void OnPeerGone(const QString& peer);
    void Drain();
    QDBusMessage Execute(const QDBusMessage& msg);
    QVariant PropertyValue(const QString& name) const;
    QDBusMessage SetProperty(const QDBusMessage& msg, const QString& name, const QVariant& value);
    QDBusMessage IntrospectReply(const QDBusMessage& msg) const;

    CDoc* m_pDoc;
    QDBusConnection m_bus;
    std::set<QString> m_waiting;  // callers seen before anyone became the client
    QString m_strClient;          // the first caller that reached the document
    std::map<QString, CAutomationRelay*> m_relays;  // children, by the caller relayed
    QTimer m_release;             // gives the name back when callers stop coming
    bool m_bBound = false;
    bool m_bClientGone = false;
    bool m_bBusy = false;
    bool m_bClosing = false;
    std::deque<QDBusMessage> m_queue;
};

bool CAutomation::handleMessage(const QDBusMessage& msg, const QDBusConnection& connection)
{
    (void)connection;
    if (msg.type() != QDBusMessage::MethodCallMessage)
        return false;
    const QString sender = msg.service();
    msg.setDelayedReply(true);
    if (m_bBound && sender != m_strClient) {
        Relay(msg);
        return true;
    }
    // Whoever calls keeps the instance alive until someone becomes its client.
    if (!m_bBound && m_waiting.insert(sender).second)
        WatchPeer(sender);
    const QString iface = msg.interface();
    const QString member = msg.member();
    const QString sig = msg.signature();
    // Introspection touches no state: answered at once, and the stock tools,
    // which introspect before they call, bind no instance by that alone. (The
    // bus library itself answers the peer methods.)
    if (iface == kIntrospectableInterface && member == QLatin1String("Introspect")) {
        m_bus.send(IntrospectReply(msg));
        return true;
    }
    // Everything else is checked here so that only well-formed calls queue.
    QString expected;
    if (iface == kPropertiesInterface) {
        if (member == QLatin1String("Get"))
            expected = QStringLiteral("ss");
        else if (member == QLatin1String("Set"))
            expected = QStringLiteral("ssv");
        else if (member == QLatin1String("GetAll"))
            expected = QStringLiteral("s");
    } else if (iface.isEmpty() || iface == QLatin1String(kAutomationInterface)) {
        if (member == QLatin1String("Open") || member == QLatin1String("Append"))
            expected = QStringLiteral("s");
    } else {
        m_bus.send(msg.createErrorReply(QDBusError::UnknownInterface, iface));
        return true;
    }
    if (expected.isEmpty()) {
        m_bus.send(msg.createErrorReply(QDBusError::UnknownMethod, member));
        return true;
    }
    if (sig != expected) {
        m_bus.send(msg.createErrorReply(
            QDBusError::InvalidArgs,
            QStringLiteral("%1 takes (%2), not (%3)").arg(member, expected, sig)));
        return true;
    }
    if (iface == kPropertiesInterface) {
        const QString owner = msg.arguments()[0].toString();
        if (owner != QLatin1String(kAutomationInterface)) {
            m_bus.send(msg.createErrorReply(QDBusError::UnknownInterface, owner));
            return true;
        }
    }
    // The call reaches the document: its sender is the client from now on.
    if (!m_bBound)
        BindClient(sender);
    // A read with nothing waiting before it is answered at once, even while
    // a call waits for the index.
    if (iface == kPropertiesInterface && member != QLatin1String("Set") && m_queue.empty()) {
        m_bus.send(Execute(msg));
        return true;
    }
    m_queue.push_back(msg);
    Drain();
    return true;
}

// The name goes back to the bus once callers have stopped arriving, so that
// the next client starts a new process. Not at once: clients that start
// together have been told this instance owns the name (some ask whom only
// after asking the bus to start it), and they must still find it; they are
// relayed. An instance started meanwhile waits in the bus's queue for the name.
void CAutomation::BindClient(const QString& client)
{
    m_bBound = true;
    m_strClient = client;
    m_release.setSingleShot(true);
    QObject::connect(&m_release, &QTimer::timeout, this, &CAutomation::ReleaseName);
    m_release.start(kReleaseQuietMs);
    // Watched since its first call; the others watched are relayed when they call.
    m_waiting.erase(client);
}

void CAutomation::ReleaseName()
{
    m_bus.send(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                              QStringLiteral("/org/freedesktop/DBus"),
                                              QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReleaseName"))
               << QString::fromLatin1(kAutomationService));
}

// Another caller reached the instance of a client (they started together):
// it gets an instance of its own, through a relay, and its calls go there.
void CAutomation::Relay(const QDBusMessage& msg)
{
    const QString sender = msg.service();
    CAutomationRelay*& relay = m_relays[sender];
    if (!relay) {
        if (m_release.isActive())
            m_release.start(kReleaseQuietMs);
        relay = new CAutomationRelay(m_bus, RelayProgram(), this);
        if (!m_waiting.erase(sender))
            WatchPeer(sender);
    }
    relay->Forward(msg);
}

void CAutomation::WatchPeer(const QString& peer)
{
    auto* watcher = new QDBusServiceWatcher(peer, m_bus, QDBusServiceWatcher::WatchForUnregistration, this);
    QObject::connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this,
                     [this, peer] { OnPeerGone(peer); });
    // The peer may have left before the watch was in place.
    auto* check = new QDBusPendingCallWatcher(
        m_bus.interface()->asyncCall(QStringLiteral("NameHasOwner"), peer), this);
    QObject::connect(check, &QDBusPendingCallWatcher::finished, this,
                     [this, peer](QDBusPendingCallWatcher* call) {
                         QDBusPendingReply<bool> reply = *call;
                         call->deleteLater();
                         if (reply.isValid() && !reply.value())
                             OnPeerGone(peer);
                     });
}

void CAutomation::OnPeerGone(const QString& peer)
{
    if (auto relay = m_relays.find(peer); relay != m_relays.end()) {
        delete relay->second;  // and with it the instance started for it
        m_relays.erase(relay);
    } else if (m_bBound && peer == m_strClient) {
        m_bClientGone = true;
    } else if (!m_waiting.erase(peer) || m_bBound) {
        return;
    }
    // The client's window goes with it; a relay still in use keeps the process.
    if (m_bBound && m_bClientGone && !m_relays.empty()) {
        AfxHideMainWnd();
        return;
    }
    if (m_bBound ? m_bClientGone : m_waiting.empty())
        Close();
}

void CAutomation::Close()
{
    if (m_bClosing)
        return;
    m_bClosing = true;
    m_queue.clear();
    // Clients that come from now on start an instance of their own.
    m_release.stop();
    ReleaseName();
    // A call still running (waiting for the index) ends first; Drain closes then.
    if (!m_bBusy)
        CloseInstance();
}

void CAutomation::Drain()
{
    if (m_bBusy)
        return;
    m_bBusy = true;
    while (!m_queue.empty()) {
        QDBusMessage msg = m_queue.front();
        m_queue.pop_front();
        CMessagesAfterwards boxesAfterTheAnswer;
        m_bus.send(Execute(msg));
    }
    m_bBusy = false;
    if (m_bClosing)
        CloseInstance();
}

QDBusMessage CAutomation::Execute(const QDBusMessage& msg)
{
    const QString member = msg.member();
    const QList<QVariant> args = msg.arguments();
    if (msg.interface() == kPropertiesInterface) {
        if (member == QLatin1String("GetAll")) {
            QVariantMap all;
            for (const QString& name : {kHWnd, kAutoScroll})
                all.insert(name, PropertyValue(name));
            return msg.createReply(QVariant::fromValue(all));
        }
        if (member == QLatin1String("Get")) {
            const QVariant value = PropertyValue(args[1].toString());
            if (!value.isValid())
                return msg.createErrorReply(QDBusError::UnknownProperty, args[1].toString());
            return msg.createReply(QVariant::fromValue(QDBusVariant(value)));
        }
        return SetProperty(msg, args[1].toString(), qvariant_cast<QDBusVariant>(args[2]).variant());
    }
    // Beyond the longest path or pending text nothing is looked at: cut
    // there, a longer argument still fails as a whole would (a character is
    // a byte at least, and one of two UTF-16 units one byte at least).
    const QString arg = args[0].toString().left(member == QLatin1String("Open") ? PATH_MAX : 2 * kAppendBuffer);
    bool ok;
    if (member == QLatin1String("Open")) {
        // The instance's folder is nobody's business: it is not the client's.
        if (!arg.startsWith(QLatin1Char('/')))
            return msg.createErrorReply(QDBusError::InvalidArgs,
                                        QStringLiteral("Open needs an absolute path, not \"%1\"").arg(arg));
        ok = m_pDoc->Open(QFile::encodeName(arg).constData());
    } else {
        // In the document's encoding: characters CP932 lacks become '?'.
        ok = m_pDoc->Append(EncodeText(m_pDoc->GetEncoding(), arg).c_str()) != 0;
    }
    return msg.createReply(QVariant(ok));
}

// Invalid for a name the interface lacks.
QVariant CAutomation::PropertyValue(const QString& name) const
{
    if (name == kHWnd)
        return QVariant::fromValue(m_pDoc->m_hWndMain);
    if (name == kAutoScroll)
        return QVariant::fromValue(m_pDoc->m_bAutoScroll != 0);
    return QVariant();
}

QDBusMessage CAutomation::SetProperty(const QDBusMessage& msg, const QString& name,
                                      const QVariant& value)
{
    QMetaType want;
    if (name == kHWnd)
        want = QMetaType::fromType<int32_t>();
    else if (name == kAutoScroll)
        want = QMetaType::fromType<bool>();
    else
        return msg.createErrorReply(QDBusError::UnknownProperty, name);
    if (value.metaType() != want)
        return msg.createErrorReply(
            QDBusError::InvalidArgs,
            QStringLiteral("%1 is of type %2").arg(name, name == kHWnd ? "i" : "b"));
    if (name == kHWnd)
        m_pDoc->m_hWndMain = value.toInt();
    else
        m_pDoc->m_bAutoScroll = value.toBool() ? 1 : 0;
    return msg.createReply();
}

QDBusMessage CAutomation::IntrospectReply(const QDBusMessage& msg) const
{
    QString xml = QStringLiteral(
        "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n");
    xml += QString::fromLatin1(kServerInterfaceXml);
    xml += QString::fromLatin1(kStandardInterfacesXml);
    xml += QStringLiteral("</node>\n");
    return msg.createReply(xml);
}

// The bus library stops reading a connection while the messages it has read
// and not yet freed pass 63 MiB, and under Qt D-Bus it never reads again once
// they are freed: one call with a huge argument (a message may be 128 MiB)
// would leave the instance deaf to every later call and to its client
// leaving. The session bus queues at most 1 GB for one connection, so with
// this limit the library never stops first; each call is freed once answered.
void ReadEveryMessage(const QDBusConnection& bus)
{
    constexpr long kReceivedLimit = 1L << 30;
    if (auto* connection = static_cast<DBusConnection*>(bus.internalPointer()))
        dbus_connection_set_max_received_size(connection, kReceivedLimit);
}

// Kept on the heap and left to the process's end unless withdrawn: the bus
// connection must not be torn down by static destructors after the event loop.
CAutomation* g_pAutomation = nullptr;

}  // namespace

QString ActivationFilePath()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/dbus-1/services/") + QLatin1String(kAutomationService)
           + QStringLiteral(".service");
}

QByteArray ActivationFileText(const QString& programPath)
{
    const QByteArray exec = ExecProgram(programPath, ExecFile::Activation);
    if (exec.isEmpty())
        return QByteArray();
    return "[D-BUS Service]\nName=" + QByteArray(kAutomationService) + "\nExec=" + exec + " -Automation\n";
}

bool RenewActivationFile(const QString& programPath)
{
    const QString path = ActivationFilePath();
    const QByteArray text = ActivationFileText(programPath);
    if (text.isEmpty())
        return false;
    QFile current(path);
    if (current.open(QIODevice::ReadOnly) && current.readAll() == text)
        return true;
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    // Written aside and renamed, so that a bus reading it never sees half a file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return false;
    // A bus that started before the folder existed does not watch it.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.send(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                QStringLiteral("/org/freedesktop/DBus"),
                                                QStringLiteral("org.freedesktop.DBus"),
                                                QStringLiteral("ReloadConfig")));
    return true;
}

bool ConnectAutomationBus()
{
    return QDBusConnection::sessionBus().isConnected();
}

bool PublishDocument(CDoc* doc)
{
    WithdrawDocument();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    ReadEveryMessage(bus);
    // Started for a relay: serves that relay alone, under a name only it looks for.
    const QString relayed = qEnvironmentVariable(kRelayClientVariable);
    qunsetenv(kRelayClientVariable);
    g_pAutomation = new CAutomation(doc, bus);
    if (!relayed.isEmpty())
        g_pAutomation->ServeOnly(relayed);
    const QString name = relayed.isEmpty() ? QLatin1String(kAutomationService) : RelayInstanceName(relayed);
    // While another instance holds the name, this one waits its turn for it.
    if (!bus.registerVirtualObject(QLatin1String(kAutomationPath), g_pAutomation, QDBusConnection::SingleNode)) {
        WithdrawDocument();
        return false;
    }
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> taken = bus.interface()->registerService(
        name, QDBusConnectionInterface::QueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!taken.isValid() || taken.value() == QDBusConnectionInterface::ServiceNotRegistered) {
        WithdrawDocument();
        return false;
    }
    return true;
}

void SetRelayProgram(const QString& program)
{
    g_strRelayProgram = program;
}

void WithdrawDocument()
{
    if (!g_pAutomation)
        return;
    QDBusConnection& bus = g_pAutomation->Bus();
    bus.unregisterObject(QLatin1String(kAutomationPath));
    // Still held when no call has come yet; the bus refuses harmlessly otherwise.
    bus.unregisterService(QLatin1String(kAutomationService));
    delete g_pAutomation;
    g_pAutomation = nullptr;
}

#include "automation.moc"
