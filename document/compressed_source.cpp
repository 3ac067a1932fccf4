/*
 * Turns a path or an open file into a reader of plain text. The path is opened and checked, then
 * its descriptor is handed on: plain data gets a direct reader, compressed data first goes through
 * a pass whose checkpoints serve later reads at any offset. The descriptor has one owner at a
 * time, closed on failure and otherwise kept by the reader. Failures come back as a message in the
 * result.
 */
#include "document/compressed_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "compress/compressed_reader.h"
#include "platform/errno_text.h"

namespace {

// A descriptor of the very file open as fd, with a file offset and
// read-ahead of its own where /proc gives one; -1 when none can be had.
int OwnDescriptor(int fd)
{
    // Opening through /proc can fail where fd itself still reads, for instance when permissions
    // have changed; the duplicate then shares its offset with fd.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    int own = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
    if (own < 0)
        own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    return own;
}

ViewedFile Refused(std::string message)
{
    ViewedFile file;
    file.message = std::move(message);
    return file;
}

}  // namespace

// The reader is built from m_table because the parameter has been moved from by then; this relies
// on m_table being declared before m_reader.
CCompressedSource::CCompressedSource(std::shared_ptr<const CheckpointTable> table, int fd)
    : m_table(std::move(table)), m_fd(fd), m_reader(std::make_unique<CompressedReader>(m_table, fd))
{
}

CCompressedSource::~CCompressedSource()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int64_t CCompressedSource::Read(char* out, int64_t offset, int64_t n)
{
    if (offset < 0 || n < 0) {
        errno = EINVAL;
        return -1;
    }
    const int64_t got = m_reader->Read(out, static_cast<uint64_t>(offset), static_cast<size_t>(n));
    if (got < 0 && errno == 0)
        errno = EIO;  // the file changed since its pass, or a decoder had no memory
    return got;
}

std::unique_ptr<CFileReader> CCompressedSource::Clone() const
{
    const int own = OwnDescriptor(m_fd);
    if (own < 0)
        return nullptr;
    return std::make_unique<CCompressedSource>(m_table, own);
}

int64_t CCompressedSource::Size() const { return static_cast<int64_t>(m_table->Size()); }

Compression CCompressedSource::Format() const { return m_table->Format(); }

int64_t CTextHead::Read(char* out, int64_t offset, int64_t n)
{
    const int64_t size = static_cast<int64_t>(m_text->size());
    if (offset < 0 || n < 0) {
        errno = EINVAL;
        return -1;
    }
    // A 100-byte text asked for 50 bytes at 80 gives 20, and at 150 gives 0, because the negative
    // remainder is clamped.
    const int64_t got = std::clamp<int64_t>(size - offset, 0, n);
    // The offset is capped as well, since a pointer past the text's end would be invalid even for
    // a copy of zero bytes.
    std::memcpy(out, m_text->data() + std::min(offset, size), static_cast<size_t>(got));
    return got;
}

ViewedFile OpenForViewing(const std::string& path, const ChunkSink& sink, const std::atomic<bool>* cancel,
                          const PassOptions& options)
{
    // Non-blocking only so that a FIFO does not hang the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return Refused(path + " を開けません。\n" + ErrnoText(errno));
    // Checks the open descriptor and not the path, so the file tested is the one read even if the
    // name changes hands.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Refused(path + " を開けません。\n通常のファイルではありません。");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    ViewedFile file = ViewFd(fd, sink, cancel, options);
    if (!file.message.empty())
        file.message = path + ": " + file.message;
    return file;
}

ViewedFile ViewFd(int fd, const ChunkSink& sink, const std::atomic<bool>* cancel, const PassOptions& options)
{
    ViewedFile file;
    file.format = DetectCompression(fd);
    if (file.format == Compression::None) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            file.message = "ファイルを読めません。\n" + ErrnoText(errno);
            ::close(fd);
            return file;
        }
        file.size = st.st_size;
        file.reader = std::make_unique<CFdReader>(fd);
        return file;
    }
    // Stands in for an empty sink; returning true lets the pass run on.
    const ChunkSink keepGoing = [](const char*, size_t) { return true; };
    const PassResult pass = DecompressPass(fd, file.format, sink ? sink : keepGoing, cancel, options);
    file.cancelled = pass.status == PassStatus::Cancelled;
    if (pass.status == PassStatus::ReadError)
        file.message = "ファイルを読めません。";
    else
        file.message = PassMessage(pass);
    // Data that broke off partway can still bring a table, and then both message and reader are
    // set. A cancelled pass gives no reader, whatever it had gathered.
    if (file.cancelled || !pass.table) {
        ::close(fd);
        return file;
    }
    file.size = static_cast<int64_t>(pass.table->Size());
    file.reader = std::make_unique<CCompressedSource>(pass.table, fd);
    return file;
}
