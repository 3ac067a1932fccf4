/*
 * Carries signals from the handler to the event loop through a pipe, whose read end a socket
 * notifier watches.
 */
#include "desktop/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <csignal>

namespace {

int g_signalPipe[2] = {-1, -1};

void OnSignal(int)
{
    // Only async-signal-safe work here: the event loop does the rest.
    const char byte = 1;
    ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    (void)written;
}

}  // namespace

void CallOnSignals(std::initializer_list<int> sigs, QObject* owner, std::function<void()> call)
{
    if (g_signalPipe[0] >= 0 || ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [call = std::move(call)] {
        char byte;
        // Draining the pipe lets signals that came close together share one call; the read end is
        // nonblocking, so the loop stops when it is empty.
        while (::read(g_signalPipe[0], &byte, 1) == 1) {
        }
        call();
    });
    // Handlers are installed last, when the pipe they write to exists.
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int sig : sigs)
        ::sigaction(sig, &sa, nullptr);
}
