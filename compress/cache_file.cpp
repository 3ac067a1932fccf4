/*
 * Writes stretches of decompressed text to the end of one nameless file and lists them as runs,
 * each pairing a text offset with a file position. Append opens the file at the first text it
 * gets. Its failures set m_stopped, which turns later calls into no-ops while the runs already
 * listed stay valid. Release passes the descriptor on.
 */
#include "compress/cache_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

#include "posix/retry_io.h"

namespace {

constexpr uint64_t kKeepFree = 1ull << 30;
constexpr uint64_t kSpaceCheckEvery = 64 << 20;

// Makes every missing folder of path, each with mode 0700.
bool MakeFolders(const std::string& path)
{
    // Starting at 1 skips the root's own slash, and at == path.size() takes the last folder:
    // "/a/b" makes "/a", then "/a/b".
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/')
            continue;
        const std::string folder = path.substr(0, at);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

bool EnoughSpace(int fd, uint64_t more)
{
    struct statvfs fs;
    // A file system that cannot be asked counts as having room.
    return fstatvfs(fd, &fs) != 0 || uint64_t{fs.f_bavail} * fs.f_frsize >= kKeepFree + more;
}

}  // namespace

std::string DefaultCacheDir()
{
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0] == '/')
        return std::string(xdg) + "/zabo";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.cache/zabo";
}

CacheFile::~CacheFile()
{
    if (m_fd >= 0)
        close(m_fd);
}

int CacheFile::Release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

bool CacheFile::Open()
{
    if (!MakeFolders(m_dir))
        return false;
    m_fd = open(m_dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        std::string name = m_dir + "/text-XXXXXX";
        m_fd = mkostemp(name.data(), O_CLOEXEC);
        if (m_fd < 0)
            return false;
        unlink(name.c_str());
    }
    return true;
}

bool CacheFile::Write(const uint8_t* p, size_t n)
{
    const size_t put = PwriteFull(m_fd, p, n, static_cast<int64_t>(m_size));
    m_size += put;
    return put == n;
}

void CacheFile::Append(uint64_t out, const uint8_t* p, size_t n)
{
    if (m_stopped || !n)
        return;
    if (m_fd < 0 && !Open()) {
        m_stopped = true;
        return;
    }
    if (m_size - m_checkedAt >= kSpaceCheckEvery || m_size == 0) {
        m_checkedAt = m_size;
        // Asks for room for the next 64 MiB as well, as nothing looks again until then.
        if (!EnoughSpace(m_fd, kSpaceCheckEvery)) {
            m_stopped = true;
            return;
        }
    }
    const uint64_t file = m_size;
    if (!Write(p, n)) {
        // A part written is no run: the runs end where the file was whole.
        m_stopped = true;
        return;
    }
    // Each write lands at the file's end, so text that follows on in offset follows on in the file
    // too: a run at 100 of length 50 takes 20 bytes at 150 and grows to 70.
    if (!m_runs.empty() && m_runs.back().out + m_runs.back().length == out) {
        m_runs.back().length += n;
        return;
    }
    try {
        m_runs.push_back({out, n, file});
    } catch (const std::bad_alloc&) {
        m_stopped = true;
    }
}
