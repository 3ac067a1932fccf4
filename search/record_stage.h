// The grouping of a listing's lines into records (search/record_rows.h) on
// threads of its own, so that it runs while the scan reads the blocks after
// the ones whose lines it groups: the listing by records takes about as
// long as the listing by lines. Each batch is grouped by whichever thread
// takes it, told the last line of the batches before it; the batches come
// out in the order they went in, as one grouping of each in turn gives them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "document/row_line.h"
#include "search/record_rows.h"

class CFileReader;
class CIndexSlice;

class CRecordStage {
public:
    // Each batch's records go to grouped, one batch at a time, in order, with
    // the row the scan had reached; stop is asked before each batch, and once
    // it says so the batches left are dropped. file: the stage's own reader,
    // cloned for each of its threads but the first; a thread more (of at
    // most threads) starts when a batch of lines finds every one busy.
    using Grouped = std::function<void(RecordRows& records, Row reached)>;
    CRecordStage(std::unique_ptr<CFileReader> file, const CIndexSlice& starts, bool crLineEnds,
                 const CRowFormats& formats, int threads, std::function<bool()> stop, Grouped grouped);
    ~CRecordStage();
    CRecordStage(const CRecordStage&) = delete;
    CRecordStage& operator=(const CRecordStage&) = delete;

    // Queues the lines found up to reached (taken from lines, which is left empty).
    void Push(std::vector<uint32_t>& lines, Row reached);
    // Waits for every batch queued to be grouped (or dropped); Done, or
    // how the rows of a record could not be read (CRecordRows::Add).
    ScanEnd Finish();
    // The rows of a record could not be read: the scan may stop.
    bool Unread() const { return End() != ScanEnd::Done; }

private:
    struct Batch {
        int index;
        std::vector<uint32_t> lines;
        Row reached;
        int after;  // the last line of the batches before, -1 when none
    };
    struct Grouping {
        RecordRows records;
        Row reached;
        ScanEnd end = ScanEnd::Done;
        bool dropped = false;
    };
    // Starts a thread with a reader and a grouping of its own; false when
    // none is to be had. Under m_mutex.
    bool StartThread();
    void Loop(CRecordRows& rows);
    // Batch index is grouped: it and those grouped after it go out in order.
    void Put(int index, Grouping grouping);
    ScanEnd End() const { return static_cast<ScanEnd>(m_end.load(std::memory_order_relaxed)); }

    const CIndexSlice& m_starts;
    const bool m_bCrLineEnds;
    const CRowFormats m_formats;
    const size_t m_nMaxThreads;
    const std::function<bool()> m_stop;
    const Grouped m_grouped;
    std::unique_ptr<CFileReader> m_pFile;               // the first thread's, until it starts
    std::vector<std::unique_ptr<CFileReader>> m_files;  // a thread's each
    std::deque<CRecordRows> m_rows;                     // a thread's each
    std::atomic<int> m_end{static_cast<int>(ScanEnd::Done)};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Batch> m_batches;
    int m_nPushed = 0;
    int m_nIdle = 0;  // threads waiting for a batch
    int m_nLastLine = -1;  // of the batches pushed
    bool m_bDone = false;  // no batch comes after those queued
    std::mutex m_putMutex;
    std::map<int, Grouping> m_waiting;  // grouped, not yet put out
    int m_nPut = 0;
    std::vector<std::thread> m_threads;  // started once the rest is there
};
