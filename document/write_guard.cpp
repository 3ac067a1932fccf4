#include "document/write_guard.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <deque>

namespace {

// The kernel's limit on links followed while resolving one path.
constexpr int kMaxLinks = 40;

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

// Whether an entry owned by owner in folder dir is someone else's in a
// world-writable sticky folder (one that neither we nor its owner own).
bool ForeignInSharedFolder(const std::string& dir, uid_t owner)
{
    struct stat st {};
    if (::stat(dir.empty() ? "/" : dir.c_str(), &st) != 0)
        return false;
    const bool shared = (st.st_mode & S_ISVTX) && (st.st_mode & S_IWOTH);
    return shared && owner != ::geteuid() && owner != st.st_uid;
}

}  // namespace

WriteRisk CheckWritePath(const std::string& path, std::string* where)
{
    std::string dir;  // the folder resolved so far, without its trailing slash
    if (path.empty() || path[0] != '/') {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd))
            return WriteRisk::None;
        dir = cwd == std::string("/") ? std::string() : std::string(cwd);
    }
    std::deque<std::string> rest = Components(path);
    int links = 0;
    while (!rest.empty()) {
        const std::string name = rest.front();
        rest.pop_front();
        if (name == ".")
            continue;
        if (name == "..") {
            dir.erase(dir.empty() ? 0 : dir.rfind('/'));
            continue;
        }
        const std::string at = dir + "/" + name;
        struct stat st {};
        // Missing: nothing there to follow or to write into yet.
        if (::lstat(at.c_str(), &st) != 0)
            return WriteRisk::None;
        if (S_ISLNK(st.st_mode)) {
            if (ForeignInSharedFolder(dir, st.st_uid)) {
                if (where)
                    *where = at;
                return WriteRisk::ForeignLink;
            }
            char target[PATH_MAX];
            const ssize_t n = ::readlink(at.c_str(), target, sizeof target - 1);
            if (n <= 0 || ++links > kMaxLinks)
                return WriteRisk::None;  // the open itself fails
            target[n] = 0;
            if (target[0] == '/')
                dir.clear();
            std::deque<std::string> inner = Components(target);
            rest.insert(rest.begin(), inner.begin(), inner.end());
            continue;
        }
        if (rest.empty() && S_ISREG(st.st_mode) && ForeignInSharedFolder(dir, st.st_uid)) {
            if (where)
                *where = at;
            return WriteRisk::ForeignFile;
        }
        dir = at;
    }
    return WriteRisk::None;
}
