// The listing off the user-interface thread: a thread of the worker's own
// runs one scan after another, each through a file descriptor it opens
// itself. A listing is known by its generation; a newer one (or Cancel) stops
// the one running before its next block or its next few hundred rows.
//
// Hand-over: requests go to the thread through a queue under the worker's
// mutex; what a scan finds goes into a store under the same mutex, and a
// queued call (carrying nothing) tells the user-interface thread, which takes
// everything new since last time and reports it with Found and Finished.
#pragma once

#include <QObject>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "search/line_filter.h"
#include "search/list_scan.h"

class CLineStarts;

struct ListRequest {
    int generation = 0;
    std::string path;
    FilterQuery query;
    std::shared_ptr<const CLineStarts> starts;  // lines from .. to
    int from = 0;
    int to = 0;
    bool crLineEnds = false;
};

class CListWorker : public QObject {
    Q_OBJECT
public:
    CListWorker();
    ~CListWorker() override;

    // Queues a scan. A request of a new generation stops every older one; one
    // of the running generation (the lines that grew) runs after it.
    void Start(ListRequest request);
    // Stops the running listing at once (before its next block or few hundred rows).
    void Cancel() { m_nCurrent.fetch_add(1); }
    int NewGeneration() { return m_nCurrent.fetch_add(1) + 1; }

signals:
    // On the user-interface thread: lines that matched since the last report,
    // and the line the scan reached; then the scan's ScanEnd.
    void Found(int generation, QVector<uint32_t> lines, int reached);
    void Finished(int generation, int end, int reached);

private:
    struct Report {
        int generation;
        bool finished;
        std::vector<uint32_t> lines;
        int reached;
        ScanEnd end;
    };
    void Loop();
    void Run(const ListRequest& request);
    void Post(Report report);
    Q_INVOKABLE void Deliver();

    std::atomic<int> m_nCurrent{0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<ListRequest> m_requests;
    std::vector<Report> m_reports;
    bool m_bPosted = false;  // a Deliver is on its way
    bool m_bQuit = false;
    std::thread m_thread;    // last: started once the rest is there
};
