#include "document/write_guard.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/magic.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The kernel's limit on links followed while resolving one path.
constexpr int kMaxLinks = 40;
// How often a link that takes the last name between our look and the open
// is looked at again before the open gives up.
constexpr int kMaxRetries = 8;

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { Reset(-1); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_fd; }
    int Release() { return std::exchange(m_fd, -1); }
    void Reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

std::deque<std::string> Components(const std::string& path)
{
    std::deque<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Root may write anywhere anyway; what it owns is no other user's doing.
bool IsTrusted(uid_t owner, uid_t me)
{
    return owner == me || owner == 0;
}

// The database lookups grow their buffer until the entry fits.
template <class Lookup>
int WithBuffer(std::vector<char>& buf, Lookup lookup)
{
    int rc;
    while ((rc = lookup(buf.data(), buf.size())) == ERANGE)
        buf.resize(buf.size() * 2);
    return rc;
}

std::optional<uid_t> UserId(const char* name)
{
    std::vector<char> buf(1024);
    passwd pw {}, *found = nullptr;
    const int rc = WithBuffer(buf, [&](char* p, size_t n) { return ::getpwnam_r(name, &pw, p, n, &found); });
    if (rc != 0 || !found)
        return std::nullopt;
    return pw.pw_uid;
}

// Whether anyone but the user and root is in group gid: a member the group
// lists, or a user whose primary group it is. A member that cannot be looked
// up counts as another.
bool GroupHasOthers(gid_t gid, uid_t me)
{
    std::vector<char> buf(4096);
    group gr {}, *found = nullptr;
    if (WithBuffer(buf, [&](char* p, size_t n) { return ::getgrgid_r(gid, &gr, p, n, &found); }) != 0)
        return true;
    for (char** member = found ? gr.gr_mem : nullptr; member && *member; ++member) {
        const std::optional<uid_t> uid = UserId(*member);
        if (!uid || !IsTrusted(*uid, me))
            return true;
    }
    bool others = false;
    std::vector<char> entryBuf(4096);
    passwd pw {}, *entry = nullptr;
    ::setpwent();
    while (!others && WithBuffer(entryBuf, [&](char* p, size_t n) { return ::getpwent_r(&pw, p, n, &entry); }) == 0
           && entry)
        others = pw.pw_gid == gid && !IsTrusted(pw.pw_uid, me);
    ::endpwent();
    return others;
}

// Files of these look regular but are the kernel's controls (/proc/self/comm
// renames a thread).
bool IsKernelControlFile(int fd)
{
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<uint32_t>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case EFIVARFS_MAGIC:
    case PSTOREFS_MAGIC:
        return true;
    default:
        return false;
    }
}

// A folder on the way, held open; whether it is shared is asked only of the
// folders that hold a link or the file.
struct Folder {
    Descriptor fd;
    struct stat st {};
    std::optional<bool> shared;
    std::string shown;  // its path as walked, for the messages

    bool Enter(int dirFd, std::string path)
    {
        if (dirFd < 0 || ::fstat(dirFd, &st) != 0) {
            const int error = errno;
            ::close(dirFd);
            errno = error;
            return false;
        }
        fd.Reset(dirFd);
        shared.reset();
        shown = std::move(path);
        return true;
    }
    bool EnterRoot() { return Enter(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC), "/"); }
    bool IsShared(uid_t me)
    {
        if (!shared)
            shared = !IsTrusted(st.st_uid, me) || (st.st_mode & S_IWOTH)
                     || ((st.st_mode & S_IWGRP) && GroupHasOthers(st.st_gid, me));
        return *shared;
    }
    std::string PathOf(const std::string& name) const
    {
        return shown.empty() ? name : shown == "/" ? "/" + name : shown + "/" + name;
    }
};

bool ReadLink(int linkFd, std::string* target)
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlinkat(linkFd, "", buf, sizeof buf);
    if (n < 0)
        return false;
    if (n == static_cast<ssize_t>(sizeof buf)) {
        errno = ENAMETOOLONG;
        return false;
    }
    target->assign(buf, static_cast<size_t>(n));
    return true;
}

}  // namespace

const char* WriteRiskReason(WriteRisk risk)
{
    switch (risk) {
    case WriteRisk::ForeignLink: return "共有フォルダーにある他のユーザーのリンクです。";
    case WriteRisk::ForeignFile: return "共有フォルダーにある他のユーザーのファイルです。";
    case WriteRisk::LinkedFile: return "共有フォルダーにある、ほかの名前も持つファイル（ハードリンク）です。";
    case WriteRisk::NotRegular: return "通常のファイルではありません。";
    case WriteRisk::None: break;
    }
    return "";
}

GuardedFile OpenForWriting(const std::string& path, int flags, mode_t mode)
{
    GuardedFile out;
    auto fail = [&out](int error) {
        out.error = error;
        return out;
    };
    auto refuse = [&out](WriteRisk risk, std::string where) {
        out.risk = risk;
        out.where = std::move(where);
        return out;
    };
    if (path.empty())
        return fail(ENOENT);
    // The kernel refuses it too; a huge one is not taken apart.
    if (path.size() >= PATH_MAX)
        return fail(ENAMETOOLONG);
    // A name that ends in a slash is a folder's.
    if (path.back() == '/')
        return fail(EISDIR);
    const uid_t me = ::geteuid();
    Folder dir;
    if (path[0] == '/' ? !dir.EnterRoot() : !dir.Enter(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC), ""))
        return fail(errno);
    std::deque<std::string> rest = Components(path);
    int links = 0, retries = 0;
    while (!rest.empty()) {
        const std::string name = rest.front();
        rest.pop_front();
        const bool last = rest.empty();
        const std::string at = dir.PathOf(name);
        Descriptor entry(::openat(dir.fd.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (entry.Get() < 0 ? !(last && errno == ENOENT && (flags & O_CREAT)) : ::fstat(entry.Get(), &st) != 0)
            return fail(errno);
        if (entry.Get() >= 0 && S_ISLNK(st.st_mode)) {
            if (dir.IsShared(me) && !IsTrusted(st.st_uid, me))
                return refuse(WriteRisk::ForeignLink, at);
            std::string target;
            if (++links > kMaxLinks)
                return fail(ELOOP);
            if (!ReadLink(entry.Get(), &target))
                return fail(errno);
            if (target.empty())
                return fail(ENOENT);
            if (target[0] == '/' && !dir.EnterRoot())
                return fail(errno);
            const std::deque<std::string> inner = Components(target);
            // A link to "/" leaves nothing to open as a file.
            if (inner.empty() && last)
                return fail(EISDIR);
            rest.insert(rest.begin(), inner.begin(), inner.end());
            continue;
        }
        if (!last) {
            if (!S_ISDIR(st.st_mode))
                return fail(ENOTDIR);
            if (!dir.Enter(entry.Release(), at))
                return fail(errno);
            continue;
        }
        if (entry.Get() >= 0 && S_ISDIR(st.st_mode))
            return fail(EISDIR);
        // Never opened, not even without blocking: a device may act on an open.
        if (entry.Get() >= 0 && !S_ISREG(st.st_mode))
            return refuse(WriteRisk::NotRegular, at);
        // The file itself, refusing to follow a link that took the name since
        // the look above: then the name is looked at again.
        Descriptor file(::openat(dir.fd.Get(), name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                                 mode));
        if (file.Get() < 0) {
            if (errno == ELOOP && ++retries <= kMaxRetries) {
                rest.push_front(name);
                continue;
            }
            return fail(errno);
        }
        if (::fstat(file.Get(), &st) != 0)
            return fail(errno);
        if (!S_ISREG(st.st_mode) || IsKernelControlFile(file.Get()))
            return refuse(WriteRisk::NotRegular, at);
        if (dir.IsShared(me) && !IsTrusted(st.st_uid, me))
            return refuse(WriteRisk::ForeignFile, at);
        if (dir.IsShared(me) && st.st_nlink > 1)
            return refuse(WriteRisk::LinkedFile, at);
        ::fcntl(file.Get(), F_SETFL, ::fcntl(file.Get(), F_GETFL) & ~O_NONBLOCK);
        out.fd = file.Release();
        return out;
    }
    // The path named a folder ("/", "a/..").
    return fail(EISDIR);
}
