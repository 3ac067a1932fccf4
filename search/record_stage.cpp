#include "search/record_stage.h"

#include <system_error>

#include "document/file_reader.h"

CRecordStage::CRecordStage(std::unique_ptr<CFileReader> file, const CIndexSlice& starts, bool crLineEnds,
                           const StampFormat& format, int threads, std::function<bool()> stop, Grouped grouped)
    : m_stop(std::move(stop)), m_grouped(std::move(grouped))
{
    m_files.push_back(std::move(file));
    for (int i = 1; i < threads; ++i) {
        std::unique_ptr<CFileReader> clone = m_files.front()->Clone();
        if (!clone)
            break;  // fewer group
        m_files.push_back(std::move(clone));
    }
    for (const auto& f : m_files)
        m_rows.emplace_back(*f, starts, crLineEnds, format);
    for (CRecordRows& rows : m_rows) {
        try {
            m_threads.emplace_back([this, &rows] { Loop(rows); });
        } catch (const std::system_error&) {
            if (m_threads.empty())
                throw;
            break;  // no thread to be had: fewer group
        }
    }
}

CRecordStage::~CRecordStage() { Finish(); }

void CRecordStage::Push(std::vector<uint32_t>& lines, Row reached)
{
    {
        std::lock_guard lock(m_mutex);
        const int after = m_nLastLine;
        if (!lines.empty())
            m_nLastLine = static_cast<int>(lines.back());
        m_batches.push_back({m_nPushed++, std::move(lines), reached, after});
    }
    lines.clear();
    m_wake.notify_one();
}

ScanEnd CRecordStage::Finish()
{
    {
        std::lock_guard lock(m_mutex);
        m_bDone = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads) {
        if (t.joinable())
            t.join();
    }
    return End();
}

void CRecordStage::Loop(CRecordRows& rows)
{
    for (;;) {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_bDone || !m_batches.empty(); });
        if (m_batches.empty())
            return;
        Batch batch = std::move(m_batches.front());
        m_batches.pop_front();
        lock.unlock();
        Grouping grouping{{}, batch.reached};
        grouping.dropped = Unread() || m_stop();
        if (!grouping.dropped) {
            rows.After(batch.after);
            grouping.end = rows.Add(batch.lines, &grouping.records);
        }
        Put(batch.index, std::move(grouping));
    }
}

void CRecordStage::Put(int index, Grouping grouping)
{
    std::lock_guard lock(m_putMutex);
    m_waiting.emplace(index, std::move(grouping));
    while (!m_waiting.empty() && m_waiting.begin()->first == m_nPut) {
        Grouping& g = m_waiting.begin()->second;
        // A batch after one whose rows could not be read is dropped, as is
        // every batch after a stop.
        if (!g.dropped && !Unread()) {
            m_end.store(static_cast<int>(g.end), std::memory_order_relaxed);
            m_grouped(g.records, g.reached);
        }
        m_waiting.erase(m_waiting.begin());
        ++m_nPut;
    }
}
