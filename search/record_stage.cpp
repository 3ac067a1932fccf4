/*
 * Groups batches of found lines into records on worker threads and hands the results out in push
 * order. Push numbers each batch and queues it; Loop takes one, groups it outside the lock with
 * its thread's own CRecordRows, and passes it to Put. m_mutex guards the queue, m_putMutex the
 * results waiting for their turn. Finish lets the queue drain, then joins the threads.
 */
#include "search/record_stage.h"

#include <algorithm>
#include <system_error>

#include "document/file_reader.h"

CRecordStage::CRecordStage(std::unique_ptr<CFileReader> file, const CIndexSlice& starts, bool crLineEnds,
                           const CRowFormats& formats, int threads, std::function<bool()> stop, Grouped grouped)
    : m_starts(starts),
      m_bCrLineEnds(crLineEnds),
      m_formats(formats),
      m_nMaxThreads(static_cast<size_t>(std::max(threads, 1))),
      m_stop(std::move(stop)),
      m_grouped(std::move(grouped)),
      m_pFile(std::move(file))
{
    std::lock_guard lock(m_mutex);
    if (!StartThread())
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

bool CRecordStage::StartThread()
{
    std::unique_ptr<CFileReader> file = m_pFile ? std::move(m_pFile) : m_files.front()->Clone();
    if (!file)
        return false;
    m_files.push_back(std::move(file));
    // A deque, since running threads hold references to their elements and growth at the end must
    // not move them.
    CRecordRows& rows = m_rows.emplace_back(*m_files.back(), m_starts, m_bCrLineEnds, m_formats);
    try {
        m_threads.emplace_back([this, &rows] { Loop(rows); });
    } catch (const std::system_error&) {
        // Before the reader, which it refers to.
        m_rows.pop_back();
        m_files.pop_back();
        return false;
    }
    return true;
}

CRecordStage::~CRecordStage() { Finish(); }

void CRecordStage::Push(std::vector<uint32_t>& lines, Row reached)
{
    std::unique_lock lock(m_mutex);
    const int index = m_nPushed++;
    if (lines.empty()) {
        // No records: put out in its turn from here, no thread woken for it.
        lock.unlock();
        Put(index, {{}, reached, ScanEnd::Done, Unread() || m_stop()});
        return;
    }
    // After batches {3, 7} and {}, batch {9} is told 7: an empty batch leaves m_nLastLine alone.
    const int after = m_nLastLine;
    m_nLastLine = static_cast<int>(lines.back());
    m_batches.push_back({index, std::move(lines), reached, after});
    if (m_nIdle == 0 && m_threads.size() < m_nMaxThreads)
        StartThread();  // or the busy ones take it
    lock.unlock();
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
        // The destructor calls Finish again, when the threads may be joined already.
        if (t.joinable())
            t.join();
    }
    return End();
}

void CRecordStage::Loop(CRecordRows& rows)
{
    for (;;) {
        std::unique_lock lock(m_mutex);
        ++m_nIdle;
        m_wake.wait(lock, [this] { return m_bDone || !m_batches.empty(); });
        --m_nIdle;
        // Reached only once m_bDone is set, so batches still queued are taken first.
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
        // Dropped batches go too: a missing index would hold back all later ones.
        Put(batch.index, std::move(grouping));
    }
}

void CRecordStage::Put(int index, Grouping grouping)
{
    std::lock_guard lock(m_putMutex);
    m_waiting.emplace(index, std::move(grouping));
    // If batch 1 is grouped before batch 0, it waits here; batch 0's Put then sends out both.
    while (!m_waiting.empty() && m_waiting.begin()->first == m_nPut) {
        Grouping& g = m_waiting.begin()->second;
        // A batch after one whose rows could not be read is dropped, as is
        // every batch after a stop.
        if (!g.dropped && !Unread()) {
            // Set in turn, not in Loop, so a failed batch never drops an earlier one; its own
            // records still go out.
            m_end.store(static_cast<int>(g.end), std::memory_order_relaxed);
            m_grouped(g.records, g.reached);
        }
        m_waiting.erase(m_waiting.begin());
        ++m_nPut;
    }
}
