#include "document/bookmark_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "document/leb128.h"
#include "posix/retry_io.h"

namespace {

constexpr char kMagic[] = "zabo-bm\n";
constexpr size_t kMagicBytes = sizeof kMagic - 1;
constexpr uint64_t kVersion = 1;
constexpr char kSuffix[] = ".bookmarks";
constexpr size_t kHashDigits = 16;
constexpr uint64_t kLongestPath = 4096;
constexpr int64_t kTrailerBytes = 8;
// The most a header can take: magic, version, the path and seven numbers.
constexpr int64_t kLongestHeader = sizeof kMagic + 10 + 10 + kLongestPath + 7 * 10;

// FNV-1a, 64 bits: cheap, and enough to tell files and damage apart.
class CHash {
public:
    void Add(const void* data, size_t n)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < n; ++i)
            m_nValue = (m_nValue ^ p[i]) * 0x100000001b3ULL;
    }
    uint64_t Value() const { return m_nValue; }

private:
    uint64_t m_nValue = 0xcbf29ce484222325ULL;
};

// The hash of n bytes (n <= kIdentitySampleBytes) of fd from offset from;
// false when fewer can be read.
bool HashRange(int fd, int64_t from, int64_t n, uint64_t* out)
{
    char buf[kIdentitySampleBytes];
    if (PreadFull(fd, buf, static_cast<size_t>(n), from) != n)
        return false;
    CHash h;
    h.Add(buf, static_cast<size_t>(n));
    *out = h.Value();
    return true;
}

// The file open as fd still holds at its start and before saved.size the
// bytes it held when saved was taken.
bool HoldsSameBytes(int fd, const FileIdentity& saved)
{
    const int64_t n = std::min<int64_t>(saved.size, kIdentitySampleBytes);
    uint64_t head = 0, tail = 0;
    return HashRange(fd, 0, n, &head) && head == saved.head && HashRange(fd, saved.size - n, n, &tail) &&
           tail == saved.tail;
}

std::string StateName(const std::string& path, uint64_t device, uint64_t inode)
{
    CHash h;
    h.Add(path.data(), path.size() + 1);
    h.Add(&device, sizeof device);
    h.Add(&inode, sizeof inode);
    char name[kHashDigits + sizeof kSuffix];
    std::snprintf(name, sizeof name, "%016llx%s", static_cast<unsigned long long>(h.Value()), kSuffix);
    return name;
}

bool IsStateName(const char* name)
{
    const size_t n = std::strlen(name);
    if (n != kHashDigits + sizeof kSuffix - 1 || std::strcmp(name + kHashDigits, kSuffix) != 0)
        return false;
    return std::all_of(name, name + kHashDigits, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Makes the folders of path that are missing, 0700 each; 0 or the errno.
int MakeFolders(const std::string& path)
{
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string prefix = path.substr(0, end);
        if (!prefix.empty() && prefix.back() != '/' && ::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
        if (end == std::string::npos)
            break;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// A state file opened for reading: a regular file of at least the trailer's
// length (no link is followed, no FIFO waited for); -1 otherwise.
int OpenState(const std::string& path, struct stat* st)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return -1;
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode) || st->st_size < kTrailerBytes) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads the body of a state file (all but its trailer) in blocks, hashing
// every byte it takes in, so that a file of any size costs one buffer.
class CStateReader {
public:
    CStateReader(int fd, int64_t body) : m_fd(fd), m_nLeft(body) {}

    bool Number(uint64_t* v)
    {
        if (m_pEnd - m_p < 10 && !Fill())
            return false;
        return GetLeb128(m_p, m_pEnd, v);
    }
    bool Text(std::string* out, uint64_t n)
    {
        out->clear();
        while (out->size() < n) {
            if (m_p == m_pEnd && (!Fill() || m_p == m_pEnd))
                return false;
            const size_t take = std::min<size_t>(n - out->size(), static_cast<size_t>(m_pEnd - m_p));
            out->append(reinterpret_cast<const char*>(m_p), take);
            m_p += take;
        }
        return true;
    }
    // Every byte of the body was taken.
    bool AtEnd() const { return m_p == m_pEnd && m_nLeft == 0; }
    uint64_t Hash() const { return m_hash.Value(); }

private:
    // Moves what is left to the front and reads what follows behind it.
    bool Fill()
    {
        const size_t kept = static_cast<size_t>(m_pEnd - m_p);
        std::memmove(m_buf, m_p, kept);
        const size_t want = static_cast<size_t>(std::min<int64_t>(m_nLeft, static_cast<int64_t>(sizeof m_buf - kept)));
        const size_t got = want;
        if (PreadFull(m_fd, m_buf + kept, want, m_nOffset) != static_cast<ssize_t>(want))
            return false;
        m_hash.Add(m_buf + kept, got);
        m_nOffset += static_cast<int64_t>(got);
        m_nLeft -= static_cast<int64_t>(got);
        m_p = m_buf;
        m_pEnd = m_buf + kept + got;
        return true;
    }

    int m_fd;
    int64_t m_nOffset = 0;
    int64_t m_nLeft;
    uint8_t m_buf[1 << 16];
    const uint8_t* m_p = m_buf;
    const uint8_t* m_pEnd = m_buf;
    CHash m_hash;
};

struct StateHeader {
    std::string path;
    FileIdentity id;
    uint64_t count = 0;
};

bool ReadHeader(CStateReader& in, StateHeader* h)
{
    std::string magic;
    uint64_t version = 0, pathBytes = 0, size = 0;
    if (!in.Text(&magic, kMagicBytes) || magic != kMagic || !in.Number(&version) || version != kVersion ||
        !in.Number(&pathBytes) || pathBytes > kLongestPath || !in.Text(&h->path, pathBytes))
        return false;
    if (!in.Number(&h->id.device) || !in.Number(&h->id.inode) || !in.Number(&size) || size > INT64_MAX)
        return false;
    h->id.size = static_cast<int64_t>(size);
    return in.Number(&h->id.head) && in.Number(&h->id.tail) && in.Number(&h->count);
}

// The lines of a state file whose header says count, each the distance from
// the one before (the first from 0); false at the first number that is
// missing or out of order.
bool ReadLines(CStateReader& in, uint64_t count, CBookmarks* marks)
{
    int64_t line = 0;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t step = 0;
        if (!in.Number(&step) || (i > 0 && step == 0) || step > static_cast<uint64_t>(INT64_MAX - line))
            return false;
        line += static_cast<int64_t>(step);
        marks->Set(line);
    }
    return true;
}

bool TrailerMatches(int fd, int64_t size, uint64_t hash)
{
    uint8_t trailer[kTrailerBytes];
    if (::pread(fd, trailer, sizeof trailer, size - kTrailerBytes) != kTrailerBytes)
        return false;
    uint64_t stored = 0;
    for (int i = kTrailerBytes - 1; i >= 0; --i)
        stored = stored << 8 | trailer[i];
    return stored == hash;
}

// Whether the file a state file was saved for no longer lies at its path.
bool IsGone(const StateHeader& h)
{
    struct stat st {};
    return ::stat(h.path.c_str(), &st) != 0 || st.st_dev != h.id.device || st.st_ino != h.id.inode;
}

struct StateEntry {
    std::string name;
    bool gone = true;  // also a state file that cannot be read
    struct timespec saved {};
};

// Removes the oldest state files while there are more than kMaxStateFiles,
// those of files that are gone first; keep stays.
void Prune(const std::string& folder, const std::string& keep)
{
    std::vector<StateEntry> entries;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir))
            if (IsStateName(e->d_name) && keep != e->d_name)
                entries.push_back({e->d_name});
        ::closedir(dir);
    }
    if (entries.size() < static_cast<size_t>(kMaxStateFiles))
        return;
    for (StateEntry& entry : entries) {
        struct stat st {};
        const int fd = OpenState(folder + "/" + entry.name, &st);
        if (fd < 0)
            continue;
        entry.saved = st.st_mtim;
        CStateReader in(fd, std::min(st.st_size - kTrailerBytes, kLongestHeader));
        StateHeader h;
        entry.gone = !ReadHeader(in, &h) || IsGone(h);
        ::close(fd);
    }
    std::sort(entries.begin(), entries.end(), [](const StateEntry& a, const StateEntry& b) {
        if (a.gone != b.gone)
            return a.gone;
        return a.saved.tv_sec != b.saved.tv_sec ? a.saved.tv_sec < b.saved.tv_sec : a.saved.tv_nsec < b.saved.tv_nsec;
    });
    const size_t extra = entries.size() + 1 - static_cast<size_t>(kMaxStateFiles);
    for (size_t i = 0; i < extra; ++i)
        ::unlink((folder + "/" + entries[i].name).c_str());
}

// Writes body and its trailer to a temporary file in folder and renames it
// to name; 0 or the errno.
int ReplaceState(const std::string& folder, const std::string& name, std::string body)
{
    CHash h;
    h.Add(body.data(), body.size());
    for (int i = 0; i < kTrailerBytes; ++i)
        body.push_back(static_cast<char>(h.Value() >> (8 * i)));
    std::string temp = folder + "/." + name + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    FILE* out = ::fdopen(fd, "wb");
    if (!out) {
        const int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return err;
    }
    const bool ok = std::fwrite(body.data(), 1, body.size(), out) == body.size() && std::fflush(out) == 0 &&
                    ::fdatasync(fd) == 0;
    int err = ok ? 0 : (errno ? errno : EIO);
    if (std::fclose(out) != 0 && !err)
        err = errno;
    if (!err && ::rename(temp.c_str(), (folder + "/" + name).c_str()) != 0)
        err = errno;
    if (err)
        ::unlink(temp.c_str());
    return err;
}

}  // namespace

std::string BookmarkStateFolder()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/')
        return std::string(state) + "/zabo";
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h)
        home = h;
    else if (const passwd* pw = ::getpwuid(::getuid()))
        home = pw->pw_dir;
    return home + "/.local/state/zabo";
}

bool IdentifyFile(int fd, FileIdentity* id)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    id->device = st.st_dev;
    id->inode = st.st_ino;
    id->size = st.st_size;
    const int64_t n = std::min<int64_t>(id->size, kIdentitySampleBytes);
    return HashRange(fd, 0, n, &id->head) && HashRange(fd, id->size - n, n, &id->tail);
}

CBookmarks LoadBookmarks(const std::string& folder, const std::string& path, int fd)
{
    struct stat file {};
    if (::fstat(fd, &file) != 0)
        return {};
    struct stat st {};
    const int state = OpenState(folder + "/" + StateName(path, file.st_dev, file.st_ino), &st);
    if (state < 0)
        return {};
    CStateReader in(state, st.st_size - kTrailerBytes);
    StateHeader h;
    CBookmarks marks;
    const bool ok = ReadHeader(in, &h) && h.path == path && h.id.device == file.st_dev &&
                    h.id.inode == file.st_ino && h.id.size <= file.st_size && HoldsSameBytes(fd, h.id) &&
                    ReadLines(in, h.count, &marks) && in.AtEnd() && TrailerMatches(state, st.st_size, in.Hash());
    ::close(state);
    return ok ? marks : CBookmarks{};
}

int SaveBookmarks(const std::string& folder, const std::string& path, int fd, const CBookmarks& marks)
{
    if (path.size() > kLongestPath)
        return ENAMETOOLONG;
    FileIdentity id;
    if (!IdentifyFile(fd, &id))
        return errno ? errno : EIO;
    const std::string name = StateName(path, id.device, id.inode);
    const std::string target = folder + "/" + name;
    if (marks.IsEmpty())
        return ::unlink(target.c_str()) == 0 || errno == ENOENT ? 0 : errno;
    if (const int err = MakeFolders(folder))
        return err;
    std::string body(kMagic, kMagicBytes);
    for (uint64_t v : {kVersion, static_cast<uint64_t>(path.size())})
        PutLeb128(body, v);
    body += path;
    for (uint64_t v : {id.device, id.inode, static_cast<uint64_t>(id.size), id.head, id.tail,
                       static_cast<uint64_t>(marks.Count())})
        PutLeb128(body, v);
    int64_t before = 0;
    for (int64_t line : marks) {
        PutLeb128(body, static_cast<uint64_t>(line - before));
        before = line;
    }
    struct stat st {};
    const bool fresh = ::lstat(target.c_str(), &st) != 0;
    if (const int err = ReplaceState(folder, name, std::move(body)))
        return err;
    if (fresh)
        Prune(folder, name);
    return 0;
}
