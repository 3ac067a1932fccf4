#include "search/list_worker.h"

#include "document/file_reader.h"
#include "document/line_index.h"

CListWorker::CListWorker(int threads) : m_nThreads(threads), m_thread([this] { Loop(); }) {}

CListWorker::~CListWorker()
{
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
        if (m_bQuit)
            return;
        const ListRequest request = std::move(m_requests.front());
        m_requests.pop_front();
        lock.unlock();
        Run(request);
    }
}

void CListWorker::Take(Report& r)
{
    if (r.finished)
        emit Finished(r.generation, static_cast<int>(r.end), r.reached);
    else
        emit Found(r.generation, QVector<uint32_t>(r.lines.begin(), r.lines.end()), r.reached);
}

void CListWorker::Run(const ListRequest& request)
{
    const int generation = request.generation;
    auto stale = [&] {
        return !m_reports.IsCurrent(generation) || m_nCancelled.load(std::memory_order_relaxed) == generation;
    };
    if (stale())
        return;
    ScanEnd end = ScanEnd::Failed;
    if (request.file) {
        const ScanRange range{request.file.get(), request.starts.get(), request.from, request.to, request.crLineEnds};
        end = ScanLines(range, request.query, m_nThreads, stale, [&](std::vector<uint32_t>& lines, Row reached) {
            Post({generation, false, std::move(lines), reached.Get(), ScanEnd::Done});
            lines.clear();
        });
    }
    Post({generation, true, {}, request.to.Get(), end});
}
