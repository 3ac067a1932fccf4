// The listing off the user-interface thread: a worker object on a thread of
// its own runs one scan after another, each through a file descriptor it opens
// itself, and hands back what it found by queued signals. A listing is known
// by its generation; a newer one (or Cancel) stops the one running between
// two blocks, and what a stopped listing still sends is stale for the receiver.
#pragma once

#include <QObject>
#include <QThread>
#include <QVector>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "search/line_filter.h"
#include "search/list_scan.h"

class CLineStarts;

struct ListRequest {
    int generation = 0;
    std::string path;
    FilterSpec spec;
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
    // Stops the running listing at once (before its next block).
    void Cancel() { m_nCurrent.fetch_add(1); }
    int NewGeneration() { return m_nCurrent.fetch_add(1) + 1; }

signals:
    // Lines that matched since the last report, and the line the scan reached.
    void Found(int generation, QVector<uint32_t> lines, int reached);
    void Finished(int generation, int end, int reached);

private:
    void Run(const ListRequest& request);

    QThread m_thread;
    QObject* m_pRunner;  // lives on m_thread; the scans run in its events
    std::atomic<int> m_nCurrent{0};
};
