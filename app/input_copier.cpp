#include "app/input_copier.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "document/input_copy.h"
#include "posix/retry_io.h"

namespace {

// What the copier writes to its news pipe: one record an event, short
// enough to be written and read whole.
struct Record {
    int32_t ended;
    int32_t writeError;
    int32_t readError;
    int32_t unused;
    uint64_t copied;
    uint64_t lost;
};
static_assert(sizeof(Record) <= PIPE_BUF);

void Send(int fd, const Record& record) { WriteRetried(fd, &record, sizeof record); }

// Closes every descriptor above the standard three but the ones kept. A
// kernel without close_range leaves them open, which costs nothing but the
// descriptors until the copier ends.
void CloseAllBut(int a, int b, int c)
{
    int keep[3] = {a, b, c};
    std::sort(keep, keep + 3);
    unsigned from = 3;
    for (int fd : keep) {
        if (fd >= static_cast<int>(from)) {
            if (static_cast<unsigned>(fd) > from)
                ::close_range(from, static_cast<unsigned>(fd) - 1, 0);
            from = static_cast<unsigned>(fd) + 1;
        }
    }
    ::close_range(from, ~0u, 0);
}

// The copier's whole life, in the forked process: only calls that are safe
// after forking a threaded process (no allocation, no locks), then _exit,
// so that nothing of the window's runs here.
[[noreturn]] void RunCopier(CInputCopy& copy, int in, int out, int news, pid_t window)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != window)
        ::_exit(0);
    // What ps and top show for it.
    ::prctl(PR_SET_NAME, "zabo-stdin");
    // The window's handlers write to descriptors closed here: the defaults
    // instead, so that Ctrl+C and a hang-up end the copier as they end the
    // window. A file size limit fails the write instead of ending us.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        ::sigaction(sig, &action, nullptr);
    action.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    CloseAllBut(in, out, news);

    bool told = false;
    CInputCopy::Step step;
    do {
        step = copy.Read();
        if (!told && copy.WriteError() != 0) {
            told = true;
            Send(news, Record{0, copy.WriteError(), 0, 0, copy.Copied(), copy.Lost()});
        }
    } while (step == CInputCopy::Step::More);
    Send(news, Record{1, copy.WriteError(), copy.ReadError(), 0, copy.Copied(), copy.Lost()});
    ::_exit(0);
}

}  // namespace

CInputCopier::CInputCopier(std::function<void(const News&)> onNews) : m_onNews(std::move(onNews)) {}

CInputCopier::~CInputCopier()
{
    Stop();
    if (m_newsFd >= 0)
        ::close(m_newsFd);
}

void CInputCopier::Stop()
{
    if (m_pid <= 0)
        return;
    // SIGKILL ends it also while it is stopped (a terminal read in the background).
    ::kill(m_pid, SIGKILL);
    Reap();
    if (m_pNotifier)
        m_pNotifier->setEnabled(false);
}

bool CInputCopier::Start(int input, int out)
{
    int news[2];
    if (::pipe2(news, O_CLOEXEC) != 0)
        return false;
    GrowPipeToBlock(input);
    CInputCopy copy(input, out);
    const pid_t window = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0)
        RunCopier(copy, input, out, news[1], window);
    const int error = errno;
    ::close(news[1]);
    if (pid < 0) {
        ::close(news[0]);
        errno = error;
        return false;
    }
    m_pid = pid;
    m_newsFd = news[0];
    ::fcntl(m_newsFd, F_SETFL, O_NONBLOCK);
    // The input is the copier's alone: once it ends, the writer sees a closed pipe.
    if (input == STDIN_FILENO) {
        const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            ::close(null);
        }
    } else {
        ::close(input);
    }
    m_pNotifier = std::make_unique<QSocketNotifier>(m_newsFd, QSocketNotifier::Read);
    QObject::connect(m_pNotifier.get(), &QSocketNotifier::activated, this, [this] { TakeNews(); });
    return true;
}

void CInputCopier::TakeNews()
{
    Record record {};
    ssize_t n;
    while ((n = ReadRetried(m_newsFd, &record, sizeof record)) == sizeof record) {
        m_bEnded = m_bEnded || record.ended != 0;
        m_onNews(News{record.ended != 0, record.writeError, record.readError, record.copied, record.lost, false});
    }
    if (n < 0 && errno == EAGAIN)
        return;
    // The pipe has closed: the copier has ended.
    m_pNotifier->setEnabled(false);
    Reap();
    if (!m_bEnded)
        m_onNews(News{true, 0, 0, 0, 0, true});
}

void CInputCopier::Reap()
{
    if (m_pid <= 0)
        return;
    while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
}
