#include "search/record_stage.h"

#include "document/file_reader.h"

CRecordStage::CRecordStage(std::unique_ptr<CFileReader> file, const CIndexSlice& starts, bool crLineEnds,
                           const CRowFormats& formats, std::function<bool()> stop, Grouped grouped)
    : m_pFile(std::move(file)),
      m_rows(*m_pFile, starts, crLineEnds, formats),
      m_stop(std::move(stop)),
      m_grouped(std::move(grouped)),
      m_thread([this] { Loop(); })
{
}

CRecordStage::~CRecordStage() { Finish(); }

void CRecordStage::Push(std::vector<uint32_t>& lines, Row reached)
{
    {
        std::lock_guard lock(m_mutex);
        m_batches.push_back({std::move(lines), reached});
    }
    lines.clear();
    m_wake.notify_one();
}

ScanEnd CRecordStage::Finish()
{
    if (m_thread.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_bDone = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    return End();
}

void CRecordStage::Loop()
{
    for (;;) {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_bDone || !m_batches.empty(); });
        if (m_batches.empty())
            return;
        Batch batch = std::move(m_batches.front());
        m_batches.pop_front();
        lock.unlock();
        if (Unread() || m_stop())
            continue;  // dropped
        RecordRows records;
        m_end.store(static_cast<int>(m_rows.Add(batch.lines, &records)), std::memory_order_relaxed);
        m_grouped(records, batch.reached);
    }
}
