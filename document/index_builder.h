// The index build off the user-interface thread: a thread of the builder's
// own finds the line ends of a file in pieces (document/line_ends.h), cuts
// the lines longer than a row as the one pass does, and hands the rows over
// in batches, the first one small so that the first page shows at once.
//
// The batches cross to the user-interface thread through a hand-over
// (platform/hand_over.h), which passes them on in order. A build is known by
// its generation; Cancel stops the thread before its next piece and no batch
// of an older generation is passed on. The thread waits while a few batches
// are still to be taken, so what is held stays small.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "compress/decompress_pass.h"
#include "document/index_batch.h"
#include "platform/hand_over.h"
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

// A compressed file's index, built as its one pass decompresses it.
struct PassIndexRequest {
    int fd = -1;  // the compressed file, which the build takes
    char eol = '\n';
    Encoding encoding = Encoding::Cp932;
    int64_t start = 0;  // where line 0's text begins
    PassOptions options;
};

class CIndexBuilder {
public:
    // take gets the batches on the user-interface thread.
    explicit CIndexBuilder(std::function<void(IndexBatch&)> take);
    ~CIndexBuilder();

    // Starts the build of a new generation; a build running is cancelled
    // first. False when no thread could be started.
    bool Start(const IndexRequest& request);
    // The same for a compressed file (document/pass_index.cpp): the rows of
    // the pass's first chunk come at once, the others with the last batch,
    // which brings the text's reader; batches without rows between them
    // tell how many lines are held back.
    bool StartPass(PassIndexRequest request);
    // Stops the build at once and waits for its thread; nothing more is taken.
    void Cancel();
    bool IsRunning() const { return m_thread.joinable(); }

private:
    void Run(IndexRequest request, int generation);
    void RunPass(PassIndexRequest request, int generation);
    // Starts run on the thread; false when no thread could be started.
    bool StartThread(std::function<void(int generation)> run);
    void PutNoMemory(int generation);
    void Take(IndexBatch& batch);

    std::function<void(IndexBatch&)> m_take;
    CHandOver<IndexBatch> m_handOver{[this](IndexBatch& batch) { Take(batch); }};
    std::thread m_thread;
};
