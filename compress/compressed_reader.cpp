#include "compress/compressed_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "compress/decoder.h"
#include "posix/retry_io.h"

namespace {

constexpr size_t kRing = 8 << 20;
constexpr size_t kMostAtOnce = kRing / 4;   // one piece of a read, and one decoder call
constexpr size_t kLeastDecoded = 256 << 10;  // what a decoder call asks for at least

bool ReadCache(int fd, char* out, size_t n, uint64_t at)
{
    return PreadFull(fd, out, n, static_cast<int64_t>(at)) == static_cast<ssize_t>(n);
}

}  // namespace

CompressedReader::CompressedReader(std::shared_ptr<const CheckpointTable> table, int fd)
    : m_table(std::move(table)), m_fd(fd)
{
}

CompressedReader::~CompressedReader() = default;

int64_t CompressedReader::Read(char* out, uint64_t offset, size_t n)
{
    const uint64_t size = m_table->Size();
    if (offset >= size)
        return 0;
    if (m_table->Count() == 0)
        return -1;
    n = static_cast<size_t>(std::min<uint64_t>(n, size - offset));
    for (size_t done = 0; done < n;) {
        const uint64_t at = offset + done;
        if (const CacheRun* run = m_table->CachedAt(at)) {
            const size_t k = static_cast<size_t>(std::min<uint64_t>(n - done, run->out + run->length - at));
            if (!ReadCache(m_table->CacheFd(), out + done, k, run->file + (at - run->out)))
                return -1;
            done += k;
            continue;
        }
        const size_t k = static_cast<size_t>(std::min<uint64_t>({n - done, kMostAtOnce, m_table->NextCached(at) - at}));
        if (!Decompress(at, k))
            return -1;
        CopyOut(out + done, at, k);
        done += k;
    }
    return static_cast<int64_t>(n);
}

bool CompressedReader::Restart(size_t checkpoint)
{
    try {
        if (!m_ring)
            m_ring.reset(new uint8_t[kRing]);
        if (!m_decoder)
            m_decoder = MakeReadDecoder(*m_table, m_fd, m_safe);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const Checkpoint& point = m_table->At(checkpoint);
    m_decoder->Start(point);
    m_held = m_end = point.out;
    m_going = true;
    return true;
}

bool CompressedReader::Decompress(uint64_t at, size_t n)
{
    if (m_held <= at && at + n <= m_end)
        return true;
    const size_t checkpoint = m_table->Before(at);
    // Going on from where the decoder stands costs no more than starting
    // at the checkpoint, as long as it has lost nothing of what is asked.
    const bool goOn = m_going && m_end >= m_table->At(checkpoint).out && m_end <= at + n && (m_end <= at || m_held <= at);
    if (!goOn && !Restart(checkpoint))
        return false;
    while (m_end < at + n) {
        const size_t pos = static_cast<size_t>(m_end % kRing);
        const size_t want = std::min({kRing - pos, kMostAtOnce, std::max<size_t>(static_cast<size_t>(at + n - m_end), kLeastDecoded)});
        const Decoded d = m_decoder->Decode(m_ring.get() + pos, want);
        m_end += d.size;
        m_held = std::max(m_held, m_end > kRing ? m_end - kRing : 0);
        if (d.status == DecodeStatus::More || m_end >= at + n)
            continue;
        // The fast inflater may find a fault of a corrupt file sooner than
        // the pass did: the text up to the pass's fault comes from the
        // pass's own inflater then.
        m_going = false;
        if (m_safe || (m_table->Format() != Compression::Gzip && m_table->Format() != Compression::Zlib))
            return false;
        m_safe = true;
        m_decoder.reset();
        return Decompress(at, n);
    }
    return true;
}

void CompressedReader::CopyOut(char* out, uint64_t at, size_t n) const
{
    const size_t pos = static_cast<size_t>(at % kRing);
    const size_t first = std::min(n, kRing - pos);
    std::memcpy(out, m_ring.get() + pos, first);
    std::memcpy(out + first, m_ring.get(), n - first);
}
