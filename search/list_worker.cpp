/*
 * Runs listing requests one after another on a single thread and sends what they find to the
 * signals. Start queues a request, Loop takes it out and Run scans it, posting batches of lines or
 * records and then one closing report. Take turns each report handed over into Found or Finished.
 * The mutex guards just the queue and the quit flag; cancelling goes through an atomic generation
 * number that a running scan polls.
 */
#include "search/list_worker.h"

#include "document/file_reader.h"
#include "document/line_index.h"
#include "search/record_stage.h"

CListWorker::CListWorker(int threads) : m_nThreads(threads), m_thread([this] { Loop(); }) {}

CListWorker::~CListWorker()
{
    // The quit flag is read between requests only, so the running scan has to be cancelled first
    // or the join would wait for its whole range.
    Cancel();
    {
        std::lock_guard lock(m_mutex);
        m_bQuit = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void CListWorker::Start(ListRequest request)
{
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(std::move(request));
    }
    m_wake.notify_one();
}

void CListWorker::Loop()
{
    for (;;) {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_bQuit || !m_requests.empty(); });
        // Tested before the queue is looked at, so requests still waiting at destruction are
        // dropped.
        if (m_bQuit)
            return;
        const ListRequest request = std::move(m_requests.front());
        m_requests.pop_front();
        // Released before the scan, so that Start can queue more while it runs.
        lock.unlock();
        Run(request);
    }
}

void CListWorker::Take(Report& r)
{
    if (r.finished)
        emit Finished(r.generation, static_cast<int>(r.end), r.reached);
    else
        emit Found(r.generation, QVector<uint32_t>(r.lines.begin(), r.lines.end()), r.reached,
                   QVector<uint32_t>(r.records.begin(), r.records.end()));
}

void CListWorker::Run(const ListRequest& request)
{
    const int generation = request.generation;
    // Cancelling records a generation rather than setting a flag, so nothing has to be reset: a
    // later generation simply differs from the number stored.
    auto stale = [&] {
        return !m_reports.IsCurrent(generation) || m_nCancelled.load(std::memory_order_relaxed) == generation;
    };
    if (stale())
        return;
    // Stays Failed when there is no reader, or when records are wanted and the reader could not be
    // cloned.
    ScanEnd end = ScanEnd::Failed;
    // A listing of records groups the lines found on threads of its own,
    // through readers of its own, while the scan goes on.
    std::unique_ptr<CFileReader> recordFile = request.file && request.records ? request.file->Clone() : nullptr;
    if (request.file && (!request.records || recordFile)) {
        const ScanRange range{request.file.get(), request.starts.get(), request.from, request.to, request.crLineEnds};
        std::optional<CRecordStage> records;
        if (recordFile) {
            records.emplace(std::move(recordFile), *request.starts, request.crLineEnds, *request.records, m_nThreads,
                            stale,
                            [&](RecordRows& grouped, Row reached) {
                                Post({generation, false, std::move(grouped.rows), reached.Get(), ScanEnd::Done,
                                      std::move(grouped.records)});
                            });
        }
        // The record stage can end the scan too: once it reports rows unread, scanning further
        // would be wasted.
        end = ScanLines(range, request.query, m_nThreads, [&] { return (records && records->Unread()) || stale(); },
                        [&](std::vector<uint32_t>& lines, Row reached) {
                            if (records) {
                                records->Push(lines, reached);
                                return;
                            }
                            Post({generation, false, std::move(lines), reached.Get(), ScanEnd::Done, {}});
                            // The vector was moved from; clearing it gives the scan a known empty
                            // one back.
                            lines.clear();
                        });
        // Rows of a record that could not be read end the listing as the
        // scan's own reads would.
        if (const ScanEnd grouped = records ? records->Finish() : ScanEnd::Done; grouped != ScanEnd::Done)
            end = grouped;
    }
    Post({generation, true, {}, request.to.Get(), end, {}});
}
