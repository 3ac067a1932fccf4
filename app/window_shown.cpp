#include "app/window_shown.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

int g_shownFd = -1;

}  // namespace

void TakeWindowShownNotice()
{
    const char* value = std::getenv(kShownFdVariable);
    if (!value)
        return;
    char* end = nullptr;
    const long fd = std::strtol(value, &end, 10);
    ::unsetenv(kShownFdVariable);
    // Only a descriptor above the standard three that is really open.
    if (end == value || *end != 0 || fd <= STDERR_FILENO || fd > 1024
        || ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC) != 0)
        return;
    g_shownFd = static_cast<int>(fd);
}

void NotifyWindowShown()
{
    if (g_shownFd < 0)
        return;
    // A socket, so that a zabo-tail that has gone costs no SIGPIPE.
    const char shown = 1;
    while (::send(g_shownFd, &shown, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
    ::close(g_shownFd);
    g_shownFd = -1;
}
