#include "document/index_batch.h"

#include "document/offset_steps.h"

#include <algorithm>
#include <utility>

BatchRows::BatchRows(int generation, int firstRows, int laterRows, std::function<bool(IndexBatch&)> post)
    : m_generation(generation), m_limit(std::max(firstRows, 1)), m_later(std::max(laterRows, 1)),
      m_post(std::move(post))
{
    m_batch.generation = generation;
}

bool BatchRows::Line(int64_t end)
{
    Add(end);
    return Full();
}

bool BatchRows::Piece(int64_t end)
{
    m_batch.continuations.push_back(static_cast<int>(m_batch.rows.size()));
    return Line(end);
}

bool BatchRows::Starts(int64_t base, const uint32_t* low, size_t n)
{
    if (n == 0)
        return true;
    // The offsets rise: the last one's 4 GiB step is every one's.
    if (StepOf(NearPast(base, low[n - 1])) == m_step) {
        m_batch.rows.insert(m_batch.rows.end(), low, low + n);
    } else {
        for (size_t k = 0; k < n; ++k)
            Add(NearPast(base, low[k]));
    }
    return Full();
}

bool BatchRows::Flush()
{
    if (m_batch.rows.empty())
        return true;
    IndexBatch held;
    held.generation = m_generation;
    std::swap(held, m_batch);
    return m_post(held);
}

void BatchRows::Finish(IndexBatch::End end, int64_t indexedEnd, bool readError)
{
    m_batch.end = end;
    m_batch.indexedEnd = indexedEnd;
    m_batch.readError = readError;
    m_post(m_batch);
}

void BatchRows::Add(int64_t offset)
{
    for (; StepOf(offset) > m_step; ++m_step)
        m_batch.highStarts.push_back(static_cast<int>(m_batch.rows.size()));
    m_batch.rows.push_back(static_cast<uint32_t>(offset));
}

bool BatchRows::Full()
{
    if (m_batch.rows.size() < m_limit)
        return true;
    m_limit = m_later;
    IndexBatch full;
    full.generation = m_generation;
    std::swap(full, m_batch);
    // Room for a batch and the piece that overfills it, without the
    // doubling that would leave most of a second batch unused.
    m_batch.rows.reserve(m_later + m_later / 4);
    return m_post(full);
}
