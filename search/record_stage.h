// The grouping of a listing's lines into records (search/record_rows.h) on a
// thread of its own, so that it runs while the scan reads the blocks after
// the ones whose lines it groups: the listing by records takes about as
// long as the listing by lines. Batches go in in the order the scan found
// them and come out in that order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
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
    // Each batch's records go to grouped, on the stage's thread, with the
    // row the scan had reached; stop is asked before each batch, and once
    // it says so the batches left are dropped. file: the stage's own reader.
    using Grouped = std::function<void(RecordRows& records, Row reached)>;
    CRecordStage(std::unique_ptr<CFileReader> file, const CIndexSlice& starts, bool crLineEnds,
                 const CRowFormats& formats, std::function<bool()> stop, Grouped grouped);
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
        std::vector<uint32_t> lines;
        Row reached;
    };
    void Loop();
    ScanEnd End() const { return static_cast<ScanEnd>(m_end.load(std::memory_order_relaxed)); }

    std::unique_ptr<CFileReader> m_pFile;
    CRecordRows m_rows;
    const std::function<bool()> m_stop;
    const Grouped m_grouped;
    std::atomic<int> m_end{static_cast<int>(ScanEnd::Done)};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Batch> m_batches;
    bool m_bDone = false;  // no batch comes after those queued
    std::thread m_thread;  // last: started once the rest is there
};
