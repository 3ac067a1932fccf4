// The document as an automation object on the D-Bus session bus.
//
// Every client gets a process of its own: the bus starts the program with
// -Automation through the activation file, the instance owns the name
// "Zabo.Server", and the first caller whose call reaches the document becomes
// its client; the instance closes when that client leaves the bus. Callers
// that reach it afterwards (clients that started together) are relayed to
// instances of their own (automation_relay.h). The name goes back to the bus
// once callers stop arriving. Introspection binds no one; an instance that
// nobody binds closes when its callers have left, or after a while.
#pragma once

#include <QByteArray>
#include <QString>

class CDoc;

inline constexpr char kAutomationService[] = "Zabo.Server";
inline constexpr char kAutomationPath[] = "/Zabo/Server";
inline constexpr char kAutomationInterface[] = "Zabo.Server";

// $XDG_DATA_HOME/dbus-1/services/Zabo.Server.service (default ~/.local/share).
QString ActivationFilePath();

// The activation file that leads the name to programPath (made absolute)
// with -Automation; empty when the path cannot be named in it (no UTF-8).
QByteArray ActivationFileText(const QString& programPath);

// Called at every start: (re)writes the activation file so that the name leads
// to programPath (made absolute) with -Automation, and asks a running session
// bus to reread its service files. False when the file cannot be written or
// the path cannot be put in it (it is no UTF-8); the program runs on without a
// message.
bool RenewActivationFile(const QString& programPath);

// Server mode: whether a session bus is reachable.
bool ConnectAutomationBus();

// Server mode: publishes doc as /Zabo/Server on the session bus and requests
// the name Zabo.Server. False when either fails.
bool PublishDocument(CDoc* doc);

// The program that relays start for clients that reached an instance already
// serving another (by default this process's own program).
void SetRelayProgram(const QString& program);

// Takes the object off the bus again (before the document goes away).
void WithdrawDocument();
