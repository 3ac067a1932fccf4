#include "app/termination.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>

#include "util/messages.h"

namespace {

int g_signalPipe[2] = {-1, -1};

void OnSignal(int sig)
{
    // Only async-signal-safe work here: the event loop does the rest.
    unsigned char byte = static_cast<unsigned char>(sig);
    ssize_t written = ::write(g_signalPipe[0], &byte, 1);
    (void)written;
}

}  // namespace

void CloseOnTerminationSignals()
{
    if (g_signalPipe[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        unsigned char byte;
        while (::read(g_signalPipe[1], &byte, 1) == 1) {
        }
        if (QWidget* main = AfxGetMainWnd(); main && main->isVisible())
            main->close();
        else
            AfxPostQuitMessage(0);
    });
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
}
