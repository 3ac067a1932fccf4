#include "document/rotated_set.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <optional>
#include <string_view>

#include "posix/retry_io.h"

namespace {

enum class Kind { Numbered, Dated };

// What a name says of a part: its kind and its age (larger is older).
struct PartName {
    Kind kind;
    int64_t age;
    PartCompression compression;
};

struct Suffix {
    std::string_view text;
    PartCompression compression;
};
constexpr Suffix kSuffixes[] = {
    {".gz", PartCompression::Gzip},
    {".zst", PartCompression::Zstd},
    {".xz", PartCompression::Xz},
    {".bz2", PartCompression::Bzip2},
};

bool AllDigits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int64_t Number(std::string_view digits)
{
    int64_t n = 0;
    for (char c : digits)
        n = n * 10 + (c - '0');
    return n;
}

// Takes a compression suffix off the end of rest.
PartCompression TakeSuffix(std::string_view& rest)
{
    for (const Suffix& s : kSuffixes) {
        if (rest.size() > s.text.size() && rest.ends_with(s.text)) {
            rest.remove_suffix(s.text.size());
            return s.compression;
        }
    }
    return PartCompression::None;
}

// "1", "14": no sign, no leading zero but for 0 itself, and few enough digits.
std::optional<int64_t> RotationNumber(std::string_view s)
{
    if (!AllDigits(s) || s.size() > 9 || (s.size() > 1 && s[0] == '0'))
        return std::nullopt;
    return Number(s);
}

// YYYYMMDD, YYYYMMDDHH or YYYY-MM-DD, as YYYYMMDDHH.
std::optional<int64_t> RotationDate(std::string_view s)
{
    std::string digits;
    if (s.size() == 10 && s[4] == '-' && s[7] == '-')
        digits = std::string(s.substr(0, 4)) + std::string(s.substr(5, 2)) + std::string(s.substr(8, 2)) + "00";
    else if (s.size() == 8 || s.size() == 10)
        digits = std::string(s) + (s.size() == 8 ? "00" : "");
    if (!AllDigits(digits))
        return std::nullopt;
    const int64_t month = Number(std::string_view(digits).substr(4, 2));
    const int64_t day = Number(std::string_view(digits).substr(6, 2));
    const int64_t hour = Number(std::string_view(digits).substr(8, 2));
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23)
        return std::nullopt;
    return Number(digits);
}

std::optional<PartName> ParsePartName(std::string_view live, std::string_view name)
{
    if (name.size() <= live.size() + 1 || !name.starts_with(live))
        return std::nullopt;
    const char separator = name[live.size()];
    std::string_view rest = name.substr(live.size() + 1);
    const PartCompression compression = TakeSuffix(rest);
    if (separator == '.') {
        if (const std::optional<int64_t> n = RotationNumber(rest))
            return PartName{Kind::Numbered, *n, compression};
    } else if (separator == '-') {
        if (const std::optional<int64_t> date = RotationDate(rest))
            return PartName{Kind::Dated, -*date, compression};
    }
    return std::nullopt;
}

struct Candidate {
    RotatedPart part;
    PartName name;
    int64_t mtimeNs;
};

int64_t ModifiedNs(const struct stat& st)
{
    return int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
}

// The verdict on name in the folder: a part, or why not; nothing when it has gone.
std::optional<LeftOutReason> Judge(int dirFd, const std::string& name, bool followLink, struct stat* st)
{
    if (::fstatat(dirFd, name.c_str(), st, followLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        // A part that went since the listing is no part; the live file is missing.
        *st = {};
        if (!followLink)
            return std::nullopt;
        return errno == ENOENT ? LeftOutReason::Missing : LeftOutReason::Unreadable;
    }
    if (S_ISLNK(st->st_mode))
        return LeftOutReason::Link;
    if (!S_ISREG(st->st_mode))
        return LeftOutReason::NotRegular;
    if (::faccessat(dirFd, name.c_str(), R_OK, AT_EACCESS) != 0)
        return LeftOutReason::Unreadable;
    return std::nullopt;
}

// The newest modification of the parts of kind, or none when there are none.
std::optional<int64_t> NewestOf(const std::vector<Candidate>& parts, Kind kind)
{
    std::optional<int64_t> newest;
    for (const Candidate& c : parts)
        if (c.name.kind == kind && (!newest || c.mtimeNs > *newest))
            newest = c.mtimeNs;
    return newest;
}

// old's text goes on in now's: it begins as old's did, and is no shorter;
// unless it mayGrow, it is as long.
bool Continues(const PartText& old, const PartText& now, bool mayGrow)
{
    if (old.size >= 0 && now.size >= 0 && (now.size < old.size || (!mayGrow && now.size != old.size)))
        return false;
    return now.head.size() >= old.head.size() && now.head.compare(0, old.head.size(), old.head) == 0;
}

bool SameIdentity(const PartText& a, const PartText& b)
{
    return a.dev == b.dev && a.ino == b.ino;
}

}  // namespace

RotatedSet FindRotatedSet(const std::string& livePath)
{
    RotatedSet set;
    const size_t slash = livePath.rfind('/');
    set.folder = slash == std::string::npos ? "." : slash == 0 ? "/" : livePath.substr(0, slash);
    const std::string live = slash == std::string::npos ? livePath : livePath.substr(slash + 1);
    const int dirFd = ::open(set.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = dirFd >= 0 ? ::fdopendir(dirFd) : nullptr;
    if (!dir && dirFd >= 0)
        ::close(dirFd);

    std::vector<Candidate> candidates;
    while (const dirent* entry = dir ? ::readdir(dir) : nullptr) {
        const std::string name = entry->d_name;
        const std::optional<PartName> parsed = ParsePartName(live, name);
        if (!parsed)
            continue;
        struct stat st {};
        if (const std::optional<LeftOutReason> reason = Judge(dirFd, name, false, &st)) {
            set.leftOut.push_back({name, *reason});
            continue;
        }
        if (!S_ISREG(st.st_mode))
            continue;  // gone since the listing
        candidates.push_back({{name, parsed->compression, st.st_dev, st.st_ino, st.st_size}, *parsed, ModifiedNs(st)});
    }

    // The kind rotated last goes after the other; within a kind, oldest first,
    // and of two names of one age the plain one.
    const std::optional<int64_t> numbered = NewestOf(candidates, Kind::Numbered);
    const std::optional<int64_t> dated = NewestOf(candidates, Kind::Dated);
    const Kind first = numbered && dated && *dated < *numbered ? Kind::Dated : Kind::Numbered;
    std::sort(candidates.begin(), candidates.end(), [first](const Candidate& a, const Candidate& b) {
        if (a.name.kind != b.name.kind)
            return a.name.kind == first;
        if (a.name.age != b.name.age)
            return a.name.age > b.name.age;
        if ((a.part.compression == PartCompression::None) != (b.part.compression == PartCompression::None))
            return a.part.compression == PartCompression::None;
        return a.part.name < b.part.name;
    });
    for (size_t i = 0; i < candidates.size(); ++i) {
        const Candidate& c = candidates[i];
        if (i > 0 && candidates[i - 1].name.kind == c.name.kind && candidates[i - 1].name.age == c.name.age)
            set.leftOut.push_back({c.part.name, LeftOutReason::SameText});
        else
            set.parts.push_back(c.part);
    }

    struct stat st {};
    const int liveDir = dir ? dirFd : AT_FDCWD;
    const std::string liveName = dir ? live : livePath;
    if (const std::optional<LeftOutReason> reason = Judge(liveDir, liveName, true, &st))
        set.leftOut.push_back({live, *reason});
    else
        set.parts.push_back({live, PartCompression::None, st.st_dev, st.st_ino, st.st_size});
    if (dir)
        ::closedir(dir);
    return set;
}

PartText ReadPartText(const RotatedSet& set, const RotatedPart& part)
{
    PartText text;
    text.dev = part.dev;
    text.ino = part.ino;
    if (part.compression != PartCompression::None)
        return text;
    const std::string path = set.folder + "/" + part.name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    // Read only from the part listed: a file put in its place since is another's text.
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_dev != part.dev || st.st_ino != part.ino) {
        if (fd >= 0)
            ::close(fd);
        return text;
    }
    text.size = st.st_size;
    text.head.resize(kPartHeadBytes);
    // An error ends the head like the end of the file.
    text.head.resize(static_cast<size_t>(std::max<ssize_t>(PreadFull(fd, text.head.data(), kPartHeadBytes, 0), 0)));
    ::close(fd);
    return text;
}

std::vector<int> MatchRotation(const std::vector<PartText>& before, const std::vector<PartText>& now)
{
    std::vector<int> match(now.size(), -1);
    // First the parts that kept their identity and their text, in order.
    int last = -1;
    for (size_t j = 0; j < now.size(); ++j) {
        for (size_t i = static_cast<size_t>(last + 1); i < before.size(); ++i) {
            if (SameIdentity(before[i], now[j]) && Continues(before[i], now[j], true)) {
                match[j] = static_cast<int>(i);
                last = static_cast<int>(i);
                break;
            }
        }
    }
    // Then, between those, the parts whose text moved to a new file. A text
    // that is known to be empty holds no lines to keep. Only the live file
    // (the last part) may have grown before its text moved.
    last = -1;
    for (size_t j = 0; j < now.size(); ++j) {
        if (match[j] >= 0) {
            last = match[j];
            continue;
        }
        int bound = static_cast<int>(before.size());
        for (size_t k = j + 1; k < now.size(); ++k)
            if (match[k] >= 0) {
                bound = match[k];
                break;
            }
        for (int i = last + 1; i < bound; ++i) {
            const bool live = i + 1 == static_cast<int>(before.size());
            if (!before[i].head.empty() && Continues(before[i], now[j], live)) {
                match[j] = i;
                last = i;
                break;
            }
        }
    }
    return match;
}
