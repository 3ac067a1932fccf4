/*
 * Decodes a whole file once, cutting its text into chunks that go in order to the cache and then
 * to the caller's sink. The decoder runs either between deliveries or on a second thread that
 * works ahead, with a fixed set of buffers passed back and forth through two queues; cache and
 * sink stay on the calling thread. Decoding adds checkpoints to the recorder as it goes, so the
 * recorder and the decoder's end are read for the result only after decoding has stopped.
 */
#include "compress/decompress_pass.h"


#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "compress/cache_file.h"
#include "compress/decoder.h"
#include "posix/usable_cores.h"

namespace {

// Counts all the buffers, the one being decoded and the one being delivered included, so a slow
// sink holds the decoder back instead of letting text pile up.
constexpr int kChunksAhead = 3;

struct Chunk {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
    uint64_t out = 0;  // the text offset of data[0]
    // data[cacheFrom, cacheTo) lies too far past its checkpoint: the cache keeps it.
    size_t cacheFrom = 0;
    size_t cacheTo = 0;
    bool last = false;
};

// Decodes chunk after chunk, on whichever thread runs it.
class ChunkSource {
public:
    ChunkSource(Decoder& decoder, const CheckpointRecorder& recorder, const PassOptions& options)
        : m_decoder(decoder), m_recorder(recorder), m_options(options)
    {
    }

    void Fill(Chunk& chunk)
    {
        // Both are read before Decode, which may add checkpoints: the start of this chunk is
        // measured from the checkpoint before it.
        const uint64_t checkpoint = m_recorder.LastOut();
        const size_t count = m_recorder.Count();
        const Decoded d = m_decoder.Decode(chunk.data.get(), m_options.chunk);
        chunk.out = m_out;
        chunk.size = d.size;
        chunk.last = d.status != DecodeStatus::More;
        // The cache takes what lies more than cacheAfter past the checkpoint
        // before it, up to the next checkpoint.
        const uint64_t from = std::max(m_out, checkpoint + m_options.cacheAfter);
        // OutAt(count) is the first checkpoint this call added. With the last one at 10 MiB,
        // cacheAfter 32 MiB and a chunk of text [40, 44) MiB, from is 42 MiB, so the cache takes
        // [2, 4) MiB of the chunk, or [2, 3) if a checkpoint came at 43.
        const uint64_t to = m_recorder.Count() > count ? m_recorder.OutAt(count) : m_out + d.size;
        chunk.cacheFrom = chunk.cacheTo = 0;
        if (from < to) {
            chunk.cacheFrom = static_cast<size_t>(from - m_out);
            chunk.cacheTo = static_cast<size_t>(to - m_out);
        }
        m_out += d.size;
        if (chunk.last)
            m_end = d;
    }
    const Decoded& End() const { return m_end; }

private:
    Decoder& m_decoder;
    const CheckpointRecorder& m_recorder;
    const PassOptions& m_options;
    uint64_t m_out = 0;
    Decoded m_end;
};

// Gives the sink its chunks and the cache its part of them, on the caller's thread.
class ChunkDelivery {
public:
    ChunkDelivery(const ChunkSink& sink, const std::atomic<bool>* cancel, CacheFile& cache)
        : m_sink(sink), m_cancel(cancel), m_cache(cache)
    {
    }
    // False once the pass is to stop: cancelled, or the sink said so.
    bool Deliver(const Chunk& chunk)
    {
        if (Cancelled())
            return false;
        if (chunk.size) {
            // Counted before the sink is asked: a chunk the sink stops at still belongs to the
            // table's size, which has to cover the runs cached from it.
            m_delivered += chunk.size;
            m_cache.Append(chunk.out + chunk.cacheFrom, chunk.data.get() + chunk.cacheFrom,
                           chunk.cacheTo - chunk.cacheFrom);
            if (!m_sink(reinterpret_cast<const char*>(chunk.data.get()), chunk.size)) {
                m_stopped = true;
                return false;
            }
        }
        // Reached only when the sink took the chunk, or when the chunk was empty, as a last one
        // may be.
        m_finished = chunk.last;
        return true;
    }
    // The last chunk, with the decoder's end, has been delivered.
    bool Finished() const { return m_finished; }
    bool Cancelled() const { return m_stopped || (m_cancel && m_cancel->load(std::memory_order_relaxed)); }
    uint64_t Delivered() const { return m_delivered; }

private:
    const ChunkSink& m_sink;
    const std::atomic<bool>* const m_cancel;
    CacheFile& m_cache;
    uint64_t m_delivered = 0;
    bool m_stopped = false;
    bool m_finished = false;
};

void DecodeInline(ChunkSource& source, ChunkDelivery& delivery, Chunk& chunk)
{
    do {
        if (delivery.Cancelled())
            return;
        source.Fill(chunk);
    } while (delivery.Deliver(chunk) && !chunk.last);
}

// The source runs on a thread of its own, up to kChunksAhead chunks ahead
// (on this one, when no thread can be started).
void DecodeAhead(ChunkSource& source, ChunkDelivery& delivery, std::vector<Chunk>& chunks)
{
    // Guards the two queues and the two flags, not the chunks: a chunk belongs to the thread that
    // took it off a queue, so decoding and delivery run unlocked.
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Chunk*> free, filled;
    bool stop = false, finished = false;
    for (Chunk& c : chunks)
        free.push_back(&c);
    std::thread decoder;
    try {
        decoder = std::thread([&] {
            for (;;) {
                Chunk* chunk;
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    changed.wait(lock, [&] { return stop || !free.empty(); });
                    if (stop)
                        break;
                    chunk = free.front();
                    free.pop_front();
                }
                source.Fill(*chunk);
                std::lock_guard<std::mutex> lock(mutex);
                filled.push_back(chunk);
                changed.notify_all();
                if (chunk->last)
                    break;
            }
            std::lock_guard<std::mutex> lock(mutex);
            finished = true;
            changed.notify_all();
        });
    } catch (const std::system_error&) {
        // No thread started, so the source has decoded nothing yet and can begin here from the
        // first chunk.
        DecodeInline(source, delivery, chunks[0]);
        return;
    }
    for (;;) {
        Chunk* chunk;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return finished || !filled.empty(); });
            // Tests the queue rather than finished, so that chunks queued before the decoder ended
            // are still delivered.
            if (filled.empty())
                break;
            chunk = filled.front();
            filled.pop_front();
        }
        // chunk->last has to be read before the chunk goes back to free, where the decoder may
        // take it and overwrite it.
        const bool more = delivery.Deliver(*chunk) && !chunk->last;
        std::lock_guard<std::mutex> lock(mutex);
        free.push_back(chunk);
        if (!more) {
            stop = true;
            changed.notify_all();
            break;
        }
        changed.notify_all();
    }
    // The thread uses this function's locals, so it must end first; a decode under way is waited
    // for. After the join the caller can read the source's end and the recorder without a lock.
    decoder.join();
}

PassStatus StatusOf(DecodeStatus status)
{
    switch (status) {
    case DecodeStatus::Corrupt:
        return PassStatus::Corrupt;
    case DecodeStatus::Truncated:
        return PassStatus::Truncated;
    case DecodeStatus::ReadError:
        return PassStatus::ReadError;
    case DecodeStatus::NoMemory:
        return PassStatus::NoMemory;
    case DecodeStatus::More:
    case DecodeStatus::End:
        break;
    }
    return PassStatus::Complete;
}

}  // namespace

std::string PassMessage(const PassResult& result)
{
    // Enough for the longest message: with a 20-digit offset it takes about 90 bytes in UTF-8.
    char text[160];
    switch (result.status) {
    case PassStatus::Corrupt:
        std::snprintf(text, sizeof text, "圧縮ファイルが途中で壊れています (オフセット %llu)",
                      static_cast<unsigned long long>(result.fault));
        return text;
    case PassStatus::Truncated:
        std::snprintf(text, sizeof text, "圧縮ファイルが途中で終わっています (オフセット %llu)",
                      static_cast<unsigned long long>(result.fault));
        return text;
    case PassStatus::ReadError:
        return "read error";
    case PassStatus::NoMemory:
        return "メモリが足りません";
    case PassStatus::Complete:
    case PassStatus::Cancelled:
        break;
    }
    return {};
}

PassResult DecompressPass(int fd, Compression format, const ChunkSink& sink, const std::atomic<bool>* cancel,
                          const PassOptions& options)
{
    PassResult result;
    PassOptions settled = options;
    // Fill stops caching at a new checkpoint and ignores the rest of that chunk. That holds only
    // if the rest cannot reach more than cacheAfter past the checkpoint, so cacheAfter must be at
    // least one chunk.
    settled.cacheAfter = std::max<uint64_t>(settled.cacheAfter, settled.chunk);
    CheckpointRecorder recorder(settled.span);
    CacheFile cache(settled.cacheDir.empty() ? DefaultCacheDir() : settled.cacheDir);
    ChunkDelivery delivery(sink, cancel, cache);
    const std::unique_ptr<Decoder> decoder = MakePassDecoder(format, fd, recorder);
    if (!decoder) {
        result.status = PassStatus::Corrupt;
        result.table = recorder.Finish(format, 0, {}, -1);
        return result;
    }
    ChunkSource source(*decoder, recorder, settled);
    const bool ahead = settled.decodeAhead && UsableCores() > 1;
    try {
        std::vector<Chunk> chunks(ahead ? kChunksAhead : 1);
        for (Chunk& c : chunks)
            c.data.reset(new uint8_t[settled.chunk]);
        decoder->Start(Checkpoint{});
        if (ahead)
            DecodeAhead(source, delivery, chunks);
        else
            DecodeInline(source, delivery, chunks[0]);
        // The decoder may have reached its end in a chunk that was never delivered; such a pass
        // still counts as cancelled.
        result.status = delivery.Finished() ? StatusOf(source.End().status) : PassStatus::Cancelled;
        result.fault = source.End().fault;
    } catch (const std::bad_alloc&) {
        result.status = PassStatus::NoMemory;
    }
    std::vector<CacheRun> runs = cache.Runs();
    // The size is the text delivered, not decoded: after a cancel the recorder may hold
    // checkpoints past it, which Before does not pick for offsets inside the size. Release leaves
    // the cache without a descriptor, so that only the table closes it.
    result.table = recorder.Finish(format, delivery.Delivered(), std::move(runs), cache.Release());
    return result;
}
