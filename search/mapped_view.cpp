#include "search/mapped_view.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "posix/page_size.h"

namespace {

// Where the thread reading mapped bytes goes back to on a fault; null while
// it reads none.
thread_local sigjmp_buf* t_pReturn = nullptr;

// The fault handler is ours while any view holds a mapping; the one before
// it takes every fault that is no read of ours, and is restored after.
std::mutex g_handlerMutex;
int g_nMappings = 0;
struct sigaction g_previous {};

void OnBusError(int sig, siginfo_t* info, void* context)
{
    if (sigjmp_buf* const back = t_pReturn) {
        t_pReturn = nullptr;
        siglongjmp(*back, 1);
    }
    if (g_previous.sa_flags & SA_SIGINFO) {
        g_previous.sa_sigaction(sig, info, context);
        return;
    }
    if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(sig);
        return;
    }
    // No handler before ours: end as the fault would have ended us.
    signal(sig, SIG_DFL);
    raise(sig);
}

void TakeFaults()
{
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    if (g_nMappings++ > 0)
        return;
    struct sigaction ours {};
    ours.sa_sigaction = OnBusError;
    // Not blocked while it runs: the jump back leaves the signal mask as the
    // reader had it, with no system call to restore it.
    ours.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&ours.sa_mask);
    sigaction(SIGBUS, &ours, &g_previous);
}

void LeaveFaults()
{
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    if (--g_nMappings == 0)
        sigaction(SIGBUS, &g_previous, nullptr);
}

// Whether the first and the last page of a new window are in memory. Asking
// for a window that is already there still looks up each of its pages,
// which took a quarter of a backward search's time over a cached file; a
// window that lies only partly in memory is read around each fault instead.
bool InMemory(const char* window, int64_t length)
{
    const int64_t last = (length - 1) & ~static_cast<int64_t>(PageSize() - 1);
    unsigned char first = 0, end = 0;
    return ::mincore(const_cast<char*>(window), 1, &first) == 0 &&
           ::mincore(const_cast<char*>(window + last), 1, &end) == 0 && (first & end & 1);
}

}  // namespace

bool CMappedView::View(int fd, int64_t start, int64_t end, const char** bytes, int64_t* held, Reading reading)
{
    // Past the window, the file may have grown since it was mapped.
    if (!m_pBase || m_bRecheck || !Covers(start, end)) {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        m_bRecheck = false;
        const bool same = m_pBase && st.st_dev == m_dev && st.st_ino == m_ino && st.st_size >= m_nStart + m_nLength;
        if (!same || !Covers(start, std::min<int64_t>(end, st.st_size))) {
            Unmap();
            int64_t lo = start - start % kMapWindow;
            // A block read forward that reaches past the slack begins a window
            // of its own: one from the multiple below would map again what the
            // window before it held.
            if (reading == Reading::Forward && end > lo + kMapWindow + kMapSlack)
                lo = start & ~static_cast<int64_t>(PageSize() - 1);
            const int64_t hi = std::min<int64_t>(std::max(lo + kMapWindow + kMapSlack, end), st.st_size);
            if (hi > lo) {
                void* p = ::mmap(nullptr, static_cast<size_t>(hi - lo), PROT_READ, MAP_SHARED, fd, lo);
                if (p == MAP_FAILED)
                    return false;
                // A scan reads each page once: pages read through a sequential
                // window are not marked as in use when it is unmapped, which
                // makes the unmapping cheaper, and what is not in memory yet
                // is read ahead as the scan goes on, as by read(). Read-ahead
                // only goes forward: for a backward scan a window that is not
                // in memory yet is asked for at once.
                if (reading == Reading::Backward && !InMemory(static_cast<char*>(p), hi - lo))
                    ::madvise(p, static_cast<size_t>(hi - lo), MADV_WILLNEED);
                ::madvise(p, static_cast<size_t>(hi - lo), MADV_SEQUENTIAL);
                TakeFaults();
                m_pBase = static_cast<char*>(p);
                m_nLength = hi - lo;
            }
            m_nStart = lo;
            m_dev = st.st_dev;
            m_ino = st.st_ino;
        }
    }
    if (!m_pBase || start >= m_nStart + m_nLength)
        return false;
    *held = std::min(m_nStart + m_nLength, end) - start;
    *bytes = m_pBase + (start - m_nStart);
    return true;
}

void CMappedView::Unmap()
{
    if (!m_pBase)
        return;
    ::munmap(m_pBase, static_cast<size_t>(m_nLength));
    m_pBase = nullptr;
    m_nLength = 0;
    LeaveFaults();
}

bool CMappedView::ReadGuarded(void (*read)(void*), void* context)
{
    sigjmp_buf back;
    if (sigsetjmp(back, 0) != 0)
        return false;
    t_pReturn = &back;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    read(context);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_pReturn = nullptr;
    return true;
}
