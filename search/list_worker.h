// The listing off the user-interface thread: a thread of the worker's own
// runs one scan after another, each through a reader of its own that the
// request brings (and the scan's threads through clones of it). A listing
// is known by its generation; a newer one (or Cancel) stops every thread of
// the one running before its next block or its next few hundred rows.
//
// Requests go to the thread through a queue under the worker's mutex; what a
// scan finds crosses back through a hand-over (platform/hand_over.h), and the
// user-interface thread reports what is new since last time with Found and
// Finished: of the current generation only, so nothing of a listing that a
// newer one replaced arrives, while a listing stopped by Cancel still
// reports how it ended.
#pragma once

#include <QObject>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "document/row_formats.h"
#include "platform/hand_over.h"
#include "search/line_filter.h"
#include "search/list_scan.h"

class CFileReader;
class CIndexSlice;

struct ListRequest {
    int generation = 0;
    // The worker's own reader of the file the document holds (not of the
    // file its path names now, which a rotation may have made another).
    std::unique_ptr<CFileReader> file;
    FilterQuery query;
    std::shared_ptr<const CIndexSlice> starts;  // rows from .. to
    Row from;
    Row to;
    bool crLineEnds = false;
    // Set: the lines found are listed as the records that hold them
    // (search/record_rows.h), a record starting at each row with a stamp of
    // its format.
    std::optional<CRowFormats> records;
};

class CListWorker : public QObject {
    Q_OBJECT
public:
    // Each scan on threads threads (search/list_scan.h).
    explicit CListWorker(int threads = ScanThreads());
    ~CListWorker() override;

    // Queues a scan. A request of a new generation stops every older one; one
    // of the running generation (the lines that grew) runs after it.
    void Start(ListRequest request);
    // Stops the running listing at once (before its next block or few hundred rows).
    void Cancel() { m_nCancelled.store(m_reports.Generation()); }
    int NewGeneration() { return m_reports.NewGeneration(); }

signals:
    // On the user-interface thread: lines that matched since the last report,
    // and the line the scan reached; then the scan's ScanEnd. A listing of
    // records gives their lines instead, and the records (RecordRows).
    void Found(int generation, QVector<uint32_t> lines, int reached, QVector<uint32_t> records);
    void Finished(int generation, int end, int reached);

private:
    struct Report {
        int generation;
        bool finished;
        std::vector<uint32_t> lines;
        int reached;
        ScanEnd end;
        std::vector<uint32_t> records;
    };
    void Loop();
    void Run(const ListRequest& request);
    void Post(Report report) { m_reports.Put(report.generation, std::move(report)); }
    void Take(Report& report);

    CHandOver<Report> m_reports{[this](Report& report) { Take(report); }};
    const int m_nThreads;
    std::atomic<int> m_nCancelled{-1};  // the generation whose listing stops
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<ListRequest> m_requests;
    bool m_bQuit = false;
    std::thread m_thread;    // last: started once the rest is there
};
