// Exit all between running instances: every instance listens on the session
// bus for the signal TerminateAll(t window) of interface Zabo.Instances at
// /Zabo/Instances; the window tells the sender.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>

class QDBusMessage;

inline constexpr char kInstancesPath[] = "/Zabo/Instances";
inline constexpr char kInstancesInterface[] = "Zabo.Instances";
inline constexpr char kTerminateAllSignal[] = "TerminateAll";

class CInstances : public QObject {
    Q_OBJECT
public:
    // onTerminateAll gets the sender's window for every signal another
    // process sends.
    explicit CInstances(std::function<void(uint64_t window)> onTerminateAll, QObject* parent = nullptr);
    ~CInstances() override;

    // Starts listening; false without a session bus.
    bool Listen();
    // Sends the signal with the sender's window and waits until the bus has
    // it, so that the sender may exit at once; false without a session bus.
    static bool Broadcast(uint64_t window);

private slots:
    void OnSignal(const QDBusMessage& message);

private:
    std::function<void(uint64_t)> m_onTerminateAll;
    bool m_bListening = false;
};
