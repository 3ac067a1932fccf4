#include "platform/profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/initext.h"
#include "posix/retry_io.h"

namespace {

using Edit = std::function<void(CIniText&)>;

// A holder finishes within milliseconds; one that keeps the lock this long hangs.
constexpr auto kLockWait = std::chrono::seconds(10);

std::string ConfigDir()
{
    QByteArray base = qgetenv("XDG_CONFIG_HOME");
    return (base.isEmpty() ? QDir::homePath().toStdString() + "/.config" : base.toStdString()) + "/VelmorCorp";
}

std::string IniPath() { return ConfigDir() + "/zabo.ini"; }

// Readers and writers of every instance take turns on a lock file beside the
// store: writers alone, readers together.
class CStoreLock {
public:
    CStoreLock(bool exclusive, bool create)
    {
        const std::string path = ConfigDir() + "/zabo.lock";
        m_fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
        if (m_fd < 0)
            return;
        const auto deadline = std::chrono::steady_clock::now() + kLockWait;
        while (::flock(m_fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > deadline) {
                ::close(m_fd);
                m_fd = -1;
                std::fprintf(stderr, "zabo: the settings file %s stayed locked by another instance\n",
                             IniPath().c_str());
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        m_bHeld = true;
    }
    ~CStoreLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);  // releases the lock
    }
    CStoreLock(const CStoreLock&) = delete;
    CStoreLock& operator=(const CStoreLock&) = delete;
    bool Held() const { return m_bHeld; }

private:
    int m_fd = -1;
    bool m_bHeld = false;
};

// The file's text; empty when it is missing or unreadable.
std::string ReadStore(const std::string& path)
{
    std::string text;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buf[65536];
    for (ssize_t got; (got = ReadRetried(fd, buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<size_t>(got));
    ::close(fd);
    return text;
}

// Replaces the file by a complete new one: a temporary file beside it,
// flushed to the disk, renamed over it. A crash leaves the old file or the
// new one, never part of either. A store that is a link is written where the
// link points.
bool ReplaceStore(const std::string& path, const std::string& text)
{
    std::string target = path;
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    std::string temp = target + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0)
        ::fchmod(fd, st.st_mode & 07777);
    bool ok = WriteFull(fd, text.data(), text.size()) == text.size() && ::fdatasync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temp.c_str(), target.c_str()) == 0)
        return true;
    ::unlink(temp.c_str());
    return false;
}

// Writes held back by a CProfileBatch.
int g_batchDepth = 0;
std::vector<Edit> g_pending;

// Applies the edits to the stored values in one locked read and write.
bool Commit(const std::vector<Edit>& edits)
{
    if (!QDir().mkpath(QString::fromStdString(ConfigDir())))
        return false;
    CStoreLock lock(true, true);
    if (!lock.Held())
        return false;
    const std::string path = IniPath();
    const std::string before = ReadStore(path);
    CIniText ini(before);
    for (const Edit& edit : edits)
        edit(ini);
    const std::string after = ini.Text();
    return after == before || ReplaceStore(path, after);
}

bool Change(Edit edit)
{
    if (g_batchDepth > 0) {
        g_pending.push_back(std::move(edit));
        return true;
    }
    return Commit({std::move(edit)});
}

// What the file holds now, with the writes a batch holds back.
CIniText Current()
{
    CIniText ini;
    {
        CStoreLock lock(false, false);
        ini = CIniText(ReadStore(IniPath()));
    }
    for (const Edit& edit : g_pending)
        edit(ini);
    return ini;
}

// A value that is not a plain decimal 32-bit integer is garbage: the default.
int ParseInt(const std::optional<std::string>& value, int def)
{
    if (!value)
        return def;
    std::string text(*value);
    size_t b = text.find_first_not_of(" \t"), e = text.find_last_not_of(" \t");
    if (b == std::string::npos)
        return def;
    text = text.substr(b, e - b + 1);
    char* end = nullptr;
    errno = 0;
    long long n = std::strtoll(text.c_str(), &end, 10);
    if (*end != 0 || errno == ERANGE || n < INT_MIN || n > INT_MAX)
        return def;
    return static_cast<int>(n);
}

}  // namespace

std::string ProfilePath() { return IniPath(); }

int GetProfileInt(const char* section, const char* key, int def)
{
    return ParseInt(Current().Get(section, key), def);
}

std::string GetProfileString(const char* section, const char* key, const char* def)
{
    std::optional<std::string> value = Current().Get(section, key);
    return value ? *value : def ? def : "";
}

bool WriteProfileInt(const char* section, const char* key, int value)
{
    return WriteProfileString(section, key, std::to_string(value).c_str());
}

bool WriteProfileString(const char* section, const char* key, const char* value)
{
    return Change([s = std::string(section), k = std::string(key), v = std::string(value ? value : "")](
                      CIniText& ini) { ini.Set(s, k, v); });
}

std::optional<int> UpdateProfileInt(const char* section, const char* key, int def,
                                    const std::function<int(int)>& change)
{
    auto apply = [s = std::string(section), k = std::string(key), def, change](CIniText& ini, int* found) {
        int value = ParseInt(ini.Get(s, k), def);
        if (found)
            *found = value;
        ini.Set(s, k, std::to_string(change(value)));
    };
    if (g_batchDepth > 0) {
        int now = GetProfileInt(section, key, def);
        g_pending.push_back([apply](CIniText& ini) { apply(ini, nullptr); });
        return now;
    }
    int found = def;
    if (!Commit({[&](CIniText& ini) { apply(ini, &found); }}))
        return std::nullopt;
    return found;
}

CProfileBatch::CProfileBatch() { ++g_batchDepth; }

CProfileBatch::~CProfileBatch()
{
    if (--g_batchDepth > 0 || g_pending.empty())
        return;
    std::vector<Edit> edits = std::move(g_pending);
    g_pending.clear();
    if (!Commit(edits))
        std::fprintf(stderr, "zabo: the settings could not be saved in %s\n", IniPath().c_str());
}
