// Serves a client whose calls reached an instance that already serves
// another: clients that start together may all be sent to one instance (the
// bus hands each a name's owner as it stands, and queued activations all go
// to the one process started). Such a client gets an instance of its own,
// started here, and this instance passes its calls on and the answers back.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <deque>

// The variable that tells an instance started for a relay whom it serves.
inline constexpr char kRelayClientVariable[] = "ZABO_AUTOMATION_CLIENT";

// The name an instance started for a relay takes: derived from the relay's
// connection, so that the relay finds it and nobody else is led to it.
QString RelayInstanceName(const QString& relayConnection);

class CAutomationRelay : public QObject {
    Q_OBJECT
public:
    // bus: the instance's own connection, on which answers go back.
    CAutomationRelay(const QDBusConnection& bus, const QString& program, QObject* parent);
    ~CAutomationRelay() override;

    // Passes msg (a call of the relayed client, with a delayed reply) on.
    void Forward(const QDBusMessage& msg);

private:
    void OnInstanceReady();
    void Send(const QDBusMessage& msg);
    void FailWaiting(const QString& why);

    QDBusConnection m_bus;
    QString m_strLinkName;     // the private connection's local name
    QDBusConnection m_link;    // the connection the started instance serves
    QString m_strInstance;     // its name on the bus
    bool m_bReady = false;
    bool m_bFailed = false;
    std::deque<QDBusMessage> m_waiting;
};
