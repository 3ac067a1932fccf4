/*
 * Copies size bytes from a callback into a newly named file in blocks of at most 1 MiB, then moves
 * it into the target's place. The order matters: open, permission bits, data, sync, close, rename.
 * A failed read, write, sync, close or rename removes the temporary file, and saved turns true
 * only after the rename.
 */
#include "document/save_copy.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <memory>

#include "posix/retry_io.h"

namespace {

constexpr int kBlock = 1 << 20;
// How often a temporary name that is taken is drawn again.
constexpr int kNameTries = 16;

// ".NAME.XXXXXXXX" in the target's folder.
std::string TemporaryPath(const std::string& target, uint32_t random)
{
    const size_t slash = target.rfind('/');
    // The slash stays with the folder: "/a/b.txt" and random 0x1f give "/a/.b.txt.0000001f".
    // Staying in one folder matters because rename cannot cross file systems.
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08" PRIx32, random);
    return folder + "." + name + suffix;
}

bool WriteAll(int fd, const char* p, size_t n) { return WriteFull(fd, p, n) == n; }

}  // namespace

SaveCopyResult SaveCopy(const std::string& target, int64_t size, const SourceReader& read)
{
    SaveCopyResult result;
    if (target.empty() || target.back() == '/') {
        result.error = target.empty() ? ENOENT : EISDIR;
        return result;
    }
    std::string temporary;
    GuardedFile file;
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        uint32_t random = 0;
        if (::getrandom(&random, sizeof random, 0) != sizeof random)
            random = static_cast<uint32_t>(::getpid()) * 2654435761u + static_cast<uint32_t>(attempt);
        temporary = TemporaryPath(target, random);
        file = OpenForWriting(temporary, O_WRONLY | O_CREAT | O_EXCL, 0666);
        // Only a taken name is drawn again; a guard refusal leaves error at 0 and ends the loop
        // too.
        if (file.fd >= 0 || file.error != EEXIST)
            break;
    }
    if (file.fd < 0) {
        result.error = file.error;
        result.risk = file.risk;
        result.where = file.where;
        return result;
    }
    const int fd = file.fd;
    // Callers pass errno by value, so close and unlink cannot overwrite it. Only for use while fd
    // is open.
    auto fail = [&](int error) {
        result.error = error;
        ::close(fd);
        ::unlink(temporary.c_str());
        return result;
    };
    struct stat old {};
    if (::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd, old.st_mode & 07777);
    std::unique_ptr<char[]> block(new char[kBlock]);
    // Advances by what was read, so a short read just asks again from there; size 0 gives an empty
    // file.
    for (int64_t at = 0; at < size;) {
        const int want = static_cast<int>(std::min<int64_t>(kBlock, size - at));
        const int got = read(block.get(), at, want);
        if (got < 0)
            return fail(0);
        if (got == 0)
            return fail(ENODATA);
        if (!WriteAll(fd, block.get(), static_cast<size_t>(got)))
            return fail(errno);
        at += got;
    }
    // EINVAL means the file does not support syncing, which is no write error.
    if (::fdatasync(fd) != 0 && errno != EINVAL)
        return fail(errno);
    // The descriptor is gone even when close fails, so fail, which closes again, is not used from
    // here on.
    if (::close(fd) != 0) {
        result.error = errno;
        ::unlink(temporary.c_str());
        return result;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        result.error = errno;
        ::unlink(temporary.c_str());
        return result;
    }
    result.saved = true;
    return result;
}
