// The line-end finder: worker threads take pieces in file order into a ring
// of slots, the caller takes them back out in the same order; a slot is only
// filled again once the caller is done with it, which bounds the memory held.
#include "document/line_ends.h"

#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "document/line_text.h"
#include "document/eol_scan.h"
#include "document/file_reader.h"
#include "document/page_mapping.h"

namespace {

// The threads' read buffers together. Fewer, larger reads cost less in the
// kernel, down to a chunk of about 128 KiB; 32 KiB still stays in the cache
// between the copy and the search.
constexpr size_t kChunkBytes = 256 << 10;
constexpr size_t kMinChunk = 32 << 10;

// A mapping that is there, or bad_alloc.
class Mapping : public PageMapping {
public:
    explicit Mapping(size_t bytes) : PageMapping(bytes)
    {
        if (!Data())
            throw std::bad_alloc();
    }
};

// The memory of one piece: room for a line end at every byte.
struct PieceRoom {
    explicit PieceRoom(int64_t pieceBytes)
        : starts(pieceBytes * sizeof(uint32_t)), longLines((pieceBytes / (kMaxLineText + 1) + 1) * sizeof(uint32_t))
    {
    }
    Mapping starts, longLines;
};

// Records the line ends of one piece, chunk by chunk.
class PieceScan {
public:
    PieceScan(int64_t begin, char eol, PieceRoom& room)
        : m_eol(eol), m_low(static_cast<uint32_t>(begin)), m_starts(room.starts.As<uint32_t>()),
          m_longLines(room.longLines.As<uint32_t>())
    {
    }

    // The n bytes at p lie offset bytes into the piece.
    void Chunk(const char* p, size_t n, uint32_t offset)
    {
        const size_t before = m_count;
        m_count += FindLineStarts(p, n, m_eol, m_low + offset, m_starts + m_count);
        // A line of more than kMaxLineText bytes has a line end no sooner
        // than kMaxLineText + 1 bytes after the one before: the room holds it.
        // The piece's first line began before it.
        size_t k = std::max<size_t>(before, 1);
#if defined(__SSE2__)
        // Four at a time: a difference within a piece stays below 2 GiB, so
        // it compares as signed.
        const __m128i most = _mm_set1_epi32(kMaxLineText + 1);
        for (; k + 4 <= m_count; k += 4) {
            const __m128i d = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m_starts + k)),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_starts + k - 1)));
            if (_mm_movemask_epi8(_mm_cmpgt_epi32(d, most))) [[unlikely]]
                for (size_t j = k; j < k + 4; ++j)
                    Long(j);
        }
#endif
        for (; k < m_count; ++k)
            Long(k);
    }

    void Into(LineEndPiece& piece) const
    {
        piece.starts = {m_starts, m_count};
        piece.longLines = {m_longLines, m_longCount};
    }

private:
    // Records line end k when its line is too long for a row.
    void Long(size_t k)
    {
        if (m_starts[k] - m_starts[k - 1] > kMaxLineText + 1) [[unlikely]]
            m_longLines[m_longCount++] = static_cast<uint32_t>(k);
    }

    const char m_eol;
    const uint32_t m_low;
    uint32_t* const m_starts;
    uint32_t* const m_longLines;
    size_t m_count = 0, m_longCount = 0;
};

void ReadPiece(CFileReader& reader, int64_t begin, int64_t end, char eol, char* buf, size_t chunk, PieceRoom& room,
               LineEndPiece& piece)
{
    piece.begin = begin;
    piece.error = 0;
    PieceScan scan(begin, eol, room);
    int64_t at = begin;
    while (at < end) {
        const int64_t got = reader.Read(buf, at, std::min<int64_t>(chunk, end - at));
        if (got < 0) {
            piece.error = errno;
            break;
        }
        if (got == 0)
            break;
        scan.Chunk(buf, got, static_cast<uint32_t>(at - begin));
        at += got;
    }
    piece.end = at;
    scan.Into(piece);
}

struct Slot {
    explicit Slot(int64_t pieceBytes) : room(pieceBytes)
    {
        // A row at every byte and a row at every cut, at most.
        const int64_t cuts = pieceBytes / (kMaxLineText / 2) + 2;
        piece.rows.blocks.reserve((pieceBytes + cuts) / kBlockEntries + 2);
        piece.rows.continuations.reserve(cuts);
    }
    PieceRoom room;
    LineEndPiece piece;
    int64_t ready = -1;  // the index of the piece it holds, once read
};

class Finder {
public:
    Finder(CFileReader& reader, int64_t size, char eol, int64_t pieceBytes, int threads, const PieceWork& work)
        : m_reader(reader), m_work(work), m_size(size), m_eol(eol), m_pieceBytes(pieceBytes),
          m_count((size + pieceBytes - 1) / pieceBytes), m_chunk(std::max(kChunkBytes / threads, kMinChunk)),
          m_buffers(threads * m_chunk)
    {
        // A slot for the piece each thread reads and one for the piece the caller takes.
        for (int i = 0; i < (Workers(threads) ? threads + 1 : 1); ++i)
            m_slots.emplace_back(pieceBytes);
    }

    void Run(int threads, const std::function<bool(const LineEndPiece&)>& take)
    {
        // Each thread reads through a reader of its own.
        std::vector<std::unique_ptr<CFileReader>> readers;
        std::vector<std::thread> workers;
        try {
            for (int i = 0; i < Workers(threads); ++i) {
                readers.push_back(m_reader.Clone());
                CFileReader* const reader = readers.back().get();
                if (!reader)
                    break;
                workers.emplace_back([this, i, reader] { Work(*reader, m_buffers.As<char>() + i * m_chunk, i); });
            }
        } catch (const std::system_error&) {
            // Fewer threads than asked for do the same work, only slower.
        }
        for (int64_t i = 0; i < m_count; ++i) {
            Slot& slot = m_slots[i % m_slots.size()];
            if (workers.empty()) {
                Read(m_reader, i, m_buffers.As<char>(), slot, 0);
            } else {
                std::unique_lock lock(m_mutex);
                m_readyChanged.wait(lock, [&] { return slot.ready == i; });
            }
            bool go = take(slot.piece) && slot.piece.end == PieceEnd(i) && !slot.piece.error;
            {
                std::lock_guard lock(m_mutex);
                slot.ready = -1;
                m_taken = i + 1;
                m_stop = !go;
            }
            // One slot more is free: one worker more may go on.
            m_takenChanged.notify_one();
            if (!go)
                break;
        }
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_takenChanged.notify_all();
        for (auto& worker : workers)
            worker.join();
    }

private:
    // A lone thread is the caller's own, which reads one piece at a time:
    // handing pieces to another would only add the wait for it.
    static int Workers(int threads) { return threads > 1 ? threads : 0; }
    int64_t PieceEnd(int64_t i) const { return std::min(m_size, (i + 1) * m_pieceBytes); }

    // Reads piece i into slot and does the work on it.
    void Read(CFileReader& reader, int64_t i, char* buf, Slot& slot, int thread)
    {
        ReadPiece(reader, i * m_pieceBytes, PieceEnd(i), m_eol, buf, m_chunk, slot.room, slot.piece);
        if (m_work)
            m_work(slot.piece, reader, buf, m_chunk, thread);
    }

    void Work(CFileReader& reader, char* buf, int thread)
    {
        for (;;) {
            std::unique_lock lock(m_mutex);
            m_takenChanged.wait(lock, [&] {
                return m_stop || m_next >= m_count || m_next < m_taken + static_cast<int64_t>(m_slots.size());
            });
            if (m_stop || m_next >= m_count)
                return;
            const int64_t i = m_next++;
            Slot& slot = m_slots[i % m_slots.size()];
            lock.unlock();
            Read(reader, i, buf, slot, thread);
            lock.lock();
            slot.ready = i;
            lock.unlock();
            m_readyChanged.notify_one();  // only the caller waits for it
        }
    }

    CFileReader& m_reader;  // the caller's
    const PieceWork& m_work;
    const int64_t m_size;
    const char m_eol;
    const int64_t m_pieceBytes;
    const int64_t m_count;
    const size_t m_chunk;  // what one read asks for
    Mapping m_buffers;     // one chunk for each thread
    std::deque<Slot> m_slots;
    std::mutex m_mutex;
    std::condition_variable m_readyChanged, m_takenChanged;
    int64_t m_next = 0;   // the next piece a worker reads
    int64_t m_taken = 0;  // pieces the caller is done with
    bool m_stop = false;
};

}  // namespace

bool FindLineEnds(CFileReader& reader, int64_t size, char eol, int64_t pieceBytes, int threads,
                  const std::function<bool(const LineEndPiece&)>& take, const PieceWork& work)
{
    if (size <= 0 || pieceBytes <= 0)
        return true;
    // Offsets within a piece are 32 bits.
    pieceBytes = std::min<int64_t>(pieceBytes, int64_t(1) << 31);
    threads = std::max(threads, 1);
    std::optional<Finder> finder;
    try {
        finder.emplace(reader, size, eol, pieceBytes, threads, work);
    } catch (const std::bad_alloc&) {
        return false;
    }
    finder->Run(threads, take);
    return true;
}
