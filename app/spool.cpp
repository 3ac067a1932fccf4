/*
 * Picks the folder for spools, makes and checks it, creates a locked spool there and clears out
 * those left by ended processes. SpoolFolder gives the path, MakeSpoolFolder has to accept it, and
 * CSpool::Create then opens a file in it. SweepSpools later goes by the name and the lock that
 * Create gave the file, so both sides have to change together.
 */
#include "app/spool.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "compress/cache_file.h"

namespace {

constexpr char kPrefix[] = "stdin-";
// How often a name that is taken is drawn again.
constexpr int kNameTries = 16;

// othersMay holds the permission bits that have to be clear: 077 turns down mode 0750, while 022
// accepts 0755 and turns down 0775.
bool IsTheUsersAlone(const struct stat& st, mode_t othersMay)
{
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & othersMay) == 0;
}

// The runtime folder, when it is one as the desktop's rules want it.
std::string RuntimeFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (!runtime || runtime[0] != '/' || ::stat(runtime, &st) != 0 || !IsTheUsersAlone(st, 077))
        return std::string();
    return runtime;
}

// Opens the folder path, making each missing folder on the way with mode
// 0700; links on the way are followed, but the folder itself must be none.
// -1 with errno.
int OpenFolderMaking(const std::string& path)
{
    int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    // path has to be absolute: the walk opens "/" itself and starts at index 1, past the leading
    // slash.
    for (size_t start = 1; fd >= 0 && start < path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string name = path.substr(start, end - start);
        start = end + 1;
        if (name.empty())
            continue;
        // start is past the end once the last name is cut. For "/run/zabo", 9 characters long, it
        // is 5 after "run", which may be a link, and 10 after "zabo", which may not.
        const int follow = start >= path.size() ? O_NOFOLLOW : 0;
        int next = ::openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | follow);
        if (next < 0 && errno == ENOENT && (::mkdirat(fd, name.c_str(), 0700) == 0 || errno == EEXIST))
            next = ::openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | follow);
        // close may change errno, which the caller reads when the result is -1.
        const int error = errno;
        ::close(fd);
        fd = next;
        errno = error;
    }
    return fd;
}

bool IsLive(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// The pid in a spool's name, 0 when the name is no spool's.
pid_t WriterOf(const char* name)
{
    if (std::strncmp(name, kPrefix, sizeof kPrefix - 1) != 0)
        return 0;
    char* end = nullptr;
    const long pid = std::strtol(name + sizeof kPrefix - 1, &end, 10);
    // "stdin-123-ab" gives 123; "stdin-123" gives 0, since no hyphen follows the digits.
    return end && *end == '-' && pid > 0 && pid <= INT32_MAX ? static_cast<pid_t>(pid) : 0;
}

}  // namespace

std::string SpoolFolder()
{
    const std::string runtime = RuntimeFolder();
    return runtime.empty() ? DefaultCacheDir() : runtime + "/zabo";
}

bool MakeSpoolFolder(const std::string& folder)
{
    const int fd = OpenFolderMaking(folder);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool usable = ::fstat(fd, &st) == 0 && IsTheUsersAlone(st, 022);
    ::close(fd);
    if (!usable)
        errno = EPERM;
    return usable;
}

CSpool::~CSpool()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CSpool::Create(const std::string& folder)
{
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        uint64_t random = 0;
        if (::getrandom(&random, sizeof random, 0) != sizeof random)
            random ^= static_cast<uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(attempt);
        char name[64];
        std::snprintf(name, sizeof name, "%s%d-%016" PRIx64, kPrefix, static_cast<int>(::getpid()), random);
        const std::string path = folder + "/" + name;
        m_failure = OpenForWriting(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (m_failure.fd < 0 && m_failure.error == EEXIST)
            continue;
        if (m_failure.fd < 0)
            return false;
        if (::flock(m_failure.fd, LOCK_EX | LOCK_NB) != 0) {
            m_failure.error = errno;
            ::close(m_failure.fd);
            ::unlink(path.c_str());
            m_failure.fd = -1;
            return false;
        }
        // The descriptor moves to m_fd, which the destructor closes, and Failure() no longer names
        // it.
        m_fd = m_failure.fd;
        m_failure.fd = -1;
        m_strPath = path;
        return true;
    }
    return false;
}

void CSpool::Remove()
{
    // Clearing the path makes a second call do nothing, so a failed start and the owner's
    // destructor may both call this.
    if (!m_strPath.empty())
        ::unlink(m_strPath.c_str());
    m_strPath.clear();
}

void SweepSpools(const std::string& folder)
{
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        return;
    struct stat st {};
    // fdopendir takes dirFd over, so closedir closes it; the explicit close is for when no stream
    // was made.
    DIR* dir = ::fstat(dirFd, &st) == 0 && IsTheUsersAlone(st, 022) ? ::fdopendir(dirFd) : nullptr;
    if (!dir) {
        ::close(dirFd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t writer = WriterOf(entry->d_name);
        if (writer == 0 || IsLive(writer))
            continue;
        // O_NONBLOCK keeps the open from waiting when the name belongs to a FIFO.
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}
