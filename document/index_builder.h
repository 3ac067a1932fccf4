// The index build off the user-interface thread: a thread of the builder's
// own finds the line ends of a file in pieces (document/line_ends.h), cuts
// the lines longer than a row as the one pass does, and hands the rows over
// in batches, the first one small so that the first page shows at once.
//
// Hand-over: batches go into a store under the builder's mutex, and a queued
// call (carrying nothing) tells the user-interface thread, which takes
// everything new and passes it on in order. A build is known by its
// generation; Cancel stops the thread before its next piece and no batch of
// an older generation is passed on. The thread waits while a few batches
// are still to be taken, so what is held stays small.
#pragma once

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "document/index_batch.h"
#include "text/charset.h"

class CFileReader;

struct IndexRequest {
    std::shared_ptr<CFileReader> reader;  // the builder's own, for its thread
    int64_t size = 0;
    char eol = '\n';
    Encoding encoding = Encoding::Cp932;
    int64_t start = 0;  // where line 0's text begins
    int64_t pieceBytes = 0;
    int threads = 1;
    int firstBatchRows = 0;  // rows of the first batch, at least
    int batchRows = 0;       // rows of every later batch, at least
};

class CIndexBuilder : public QObject {
    Q_OBJECT
public:
    // take gets the batches on the user-interface thread.
    explicit CIndexBuilder(std::function<void(IndexBatch&)> take);
    ~CIndexBuilder() override;

    // Starts the build of a new generation; a build running is cancelled
    // first. False when no thread could be started.
    bool Start(const IndexRequest& request);
    // Stops the build at once and waits for its thread; nothing more is taken.
    void Cancel();
    bool IsRunning() const { return m_thread.joinable(); }

private:
    void Run(IndexRequest request, int generation);
    void Post(IndexBatch batch);
    Q_INVOKABLE void Deliver();

    std::function<void(IndexBatch&)> m_take;
    std::atomic<int> m_nCurrent{0};
    std::mutex m_mutex;
    std::condition_variable m_taken;  // batches were taken, or the build cancelled
    std::vector<IndexBatch> m_batches;
    bool m_bPosted = false;  // a Deliver is on its way
    std::thread m_thread;
};
