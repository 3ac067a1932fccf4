/*
 * Answers lookups by text offset over checkpoints and cache runs, and collects the checkpoints
 * during the pass. The recorder appends each window to one byte array and notes its place in the
 * checkpoint; Finish moves both arrays into an immutable table. The lookups are binary searches,
 * so they rely on points and runs being in ascending order of out. The table owns the cache
 * descriptor and closes it.
 */
#include "compress/checkpoints.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

CheckpointTable::CheckpointTable(Compression format, uint64_t size, std::vector<Checkpoint> points,
                                 std::vector<uint8_t> windows, std::vector<CacheRun> runs, int cacheFd)
    : m_format(format),
      m_size(size),
      m_points(std::move(points)),
      m_windows(std::move(windows)),
      m_runs(std::move(runs)),
      m_cacheFd(cacheFd)
{
}

CheckpointTable::~CheckpointTable()
{
    if (m_cacheFd >= 0)
        close(m_cacheFd);
}

size_t CheckpointTable::Before(uint64_t out) const
{
    const auto after = std::upper_bound(m_points.begin(), m_points.end(), out,
                                        [](uint64_t o, const Checkpoint& p) { return o < p.out; });
    // With points at 0, 4 and 9 MiB, offset 5 MiB finds index 2 as the first one past it and gives
    // 1. An empty table gives 0 too, so Count() has to be checked before At().
    return after == m_points.begin() ? 0 : static_cast<size_t>(after - m_points.begin() - 1);
}

int CheckpointTable::Window(const Checkpoint& point, uint8_t* out) const
{
    if (point.windowSize == 0)
        return 0;
    const uint8_t* stored = m_windows.data() + point.window;
    // Equal sizes mark a window kept raw, since Add keeps a deflated one only when it is strictly
    // smaller.
    if (point.windowStored == point.windowSize) {
        std::memcpy(out, stored, point.windowSize);
        return point.windowSize;
    }
    uLongf size = kWindowSize;
    const int ret = uncompress(out, &size, stored, point.windowStored);
    return ret == Z_OK && size == point.windowSize ? static_cast<int>(size) : -1;
}

const CacheRun* CheckpointTable::CachedAt(uint64_t out) const
{
    const auto after = std::upper_bound(m_runs.begin(), m_runs.end(), out,
                                        [](uint64_t o, const CacheRun& r) { return o < r.out; });
    if (after == m_runs.begin())
        return nullptr;
    const CacheRun& run = *(after - 1);
    // The end is exclusive: a run at 100 of length 50 holds 149 but not 150.
    return out < run.out + run.length ? &run : nullptr;
}

uint64_t CheckpointTable::NextCached(uint64_t out) const
{
    // A run that begins exactly at out is passed over, so this suits an offset for which CachedAt
    // found no run.
    const auto after = std::upper_bound(m_runs.begin(), m_runs.end(), out,
                                        [](uint64_t o, const CacheRun& r) { return o < r.out; });
    return after == m_runs.end() ? m_size : after->out;
}

uint64_t CheckpointTable::CachedBytes() const
{
    uint64_t bytes = 0;
    for (const CacheRun& run : m_runs)
        bytes += run.length;
    return bytes;
}

size_t CheckpointTable::MemoryBytes() const
{
    return sizeof(*this) + m_points.capacity() * sizeof(Checkpoint) + m_windows.capacity() +
           m_runs.capacity() * sizeof(CacheRun);
}

bool CheckpointRecorder::Add(Checkpoint point, const uint8_t* window, size_t windowSize)
{
    try {
        point.window = static_cast<uint32_t>(m_windows.size());
        point.windowSize = static_cast<uint16_t>(windowSize);
        point.windowStored = static_cast<uint32_t>(windowSize);
        if (windowSize) {
            // A window of text deflates to a fraction of itself; one that
            // would not is kept as it is.
            uLongf stored = compressBound(windowSize);
            // Checkpoint::window has 32 bits, so the array may not outgrow them even if the window
            // takes its worst-case size.
            if (m_windows.size() + stored > UINT32_MAX)
                return false;
            m_windows.resize(point.window + stored);
            if (compress2(m_windows.data() + point.window, &stored, window, windowSize, 1) == Z_OK &&
                stored < windowSize) {
                point.windowStored = static_cast<uint32_t>(stored);
            } else {
                std::memcpy(m_windows.data() + point.window, window, windowSize);
            }
            // Gives back what the worst case reserved beyond the bytes used.
            m_windows.resize(point.window + point.windowStored);
        }
        m_points.push_back(point);
        return true;
    } catch (const std::bad_alloc&) {
        // Drops the window's bytes when its point could not be stored; point.window still holds
        // the array's old size.
        m_windows.resize(point.window);
        return false;
    }
}

std::shared_ptr<const CheckpointTable> CheckpointRecorder::Finish(Compression format, uint64_t size,
                                                                  std::vector<CacheRun> runs, int cacheFd)
{
    m_windows.shrink_to_fit();
    m_points.shrink_to_fit();
    return std::make_shared<const CheckpointTable>(format, size, std::move(m_points), std::move(m_windows),
                                                   std::move(runs), cacheFd);
}
