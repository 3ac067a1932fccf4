/*
 * Packs file and record numbers into 32-bit entries kept in merged order. Build sets the bit
 * split, checks that the records fit and merges whole files; Extend cuts the entries back to the
 * first one the new records can affect and merges that tail again. Both hand runs to Merge, which
 * appends to m_entries, and both raise m_records after it, since Extend needs the old counts to
 * tell merged records from new ones.
 */
#include "timestamp/merge_order.h"

#include <algorithm>
#include <bit>
#include <climits>

namespace {

// A file's next record in the heap of the merge.
struct Head {
    int64_t stamp;
    int file;
    bool operator<(const Head& o) const { return stamp < o.stamp || (stamp == o.stamp && file < o.file); }
};

}  // namespace

bool CMergeOrder::Fits(std::span<const std::span<const int64_t>> added) const
{
    for (size_t f = 0; f < added.size(); ++f)
        if (added[f].size() > uint64_t(m_recordMask) + 1 - m_records[f])
            return false;
    return true;
}

bool CMergeOrder::Build(std::span<const std::span<const int64_t>> files)
{
    // At least one bit, since shifting a 32-bit entry by 32 would be undefined: 1 or 2 files take
    // 1 bit and leave 31 for the record, 3 files take 2 and leave 30.
    const int fileBits = std::max(1, static_cast<int>(std::bit_width(std::max<size_t>(files.size(), 1) - 1)));
    m_recordBits = 32 - fileBits;
    m_recordMask = (uint32_t(1) << m_recordBits) - 1;
    m_entries = {};
    m_records.assign(files.size(), 0);
    if (fileBits >= 32 || !Fits(files)) {
        m_records.clear();
        return false;
    }
    size_t total = 0;
    std::vector<Run> runs;
    for (std::span<const int64_t> stamps : files) {
        total += stamps.size();
        runs.push_back({stamps, 0});
    }
    m_entries.reserve(total);
    Merge(runs);
    for (size_t f = 0; f < files.size(); ++f)
        m_records[f] = static_cast<uint32_t>(files[f].size());
    return true;
}

bool CMergeOrder::Extend(std::span<const std::span<const int64_t>> added, const RecordStampFn& stampOf)
{
    if (added.size() > m_records.size() || !Fits(added))
        return false;
    int64_t oldest = INT64_MAX;
    bool any = false;
    for (std::span<const int64_t> stamps : added) {
        any |= !stamps.empty();
        for (int64_t s : stamps)
            oldest = std::min(oldest, s);
    }
    if (!any)
        return true;
    // The entries from the first not older than the oldest new record on
    // are merged again with the new records.
    size_t low = 0, high = m_entries.size();
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        const MergedRecord r = At(mid);
        if (stampOf(r.file, r.record) < oldest)
            low = mid + 1;
        else
            high = mid;
    }
    const size_t from = low;
    std::vector<uint32_t> first(m_records);
    // Walking backwards leaves in first the lowest record number each file has in the tail, as a
    // file's entries stand in ascending order: with 10 records, the last two in the tail, it ends
    // at 8. A file with none there keeps its count, so no old stamps are read for it below.
    for (size_t i = m_entries.size(); i-- > from;) {
        const MergedRecord r = At(i);
        first[r.file] = r.record;
    }
    std::vector<std::vector<int64_t>> tails(m_records.size());
    std::vector<Run> runs;
    for (size_t f = 0; f < m_records.size(); ++f) {
        for (uint32_t record = first[f]; record < m_records[f]; ++record)
            tails[f].push_back(stampOf(static_cast<int>(f), record));
        if (f < added.size())
            tails[f].insert(tails[f].end(), added[f].begin(), added[f].end());
        runs.push_back({tails[f], first[f]});
    }
    // Cut after the loops above, which still read the old entries; Merge appends from here.
    m_entries.resize(from);
    Merge(runs);
    for (size_t f = 0; f < added.size(); ++f)
        m_records[f] += static_cast<uint32_t>(added[f].size());
    return true;
}

void CMergeOrder::Merge(std::span<const Run> runs)
{
    std::vector<Head> heap;
    std::vector<size_t> next(runs.size(), 0);
    for (size_t f = 0; f < runs.size(); ++f)
        if (!runs[f].stamps.empty())
            heap.push_back({runs[f].stamps[0], static_cast<int>(f)});
    // std::make_heap puts the greatest first, so the comparison is reversed to bring the oldest
    // stamp, then the lowest file, to heap[0].
    std::make_heap(heap.begin(), heap.end(), [](const Head& a, const Head& b) { return b < a; });
    while (!heap.empty()) {
        Head& top = heap[0];
        const Run& run = runs[top.file];
        size_t& at = next[top.file];
        m_entries.push_back(uint32_t(top.file) << m_recordBits | (run.firstRecord + static_cast<uint32_t>(at)));
        if (++at < run.stamps.size()) {
            top.stamp = run.stamps[at];
        } else {
            // This file is used up, so the last head takes its place; with one head left this is a
            // self-assignment and the heap becomes empty.
            top = heap.back();
            heap.pop_back();
        }
        // Sift the top down to its place.
        const size_t n = heap.size();
        size_t i = 0;
        while (true) {
            size_t least = i;
            const size_t l = 2 * i + 1, r = l + 1;
            if (l < n && heap[l] < heap[least])
                least = l;
            if (r < n && heap[r] < heap[least])
                least = r;
            if (least == i)
                break;
            std::swap(heap[i], heap[least]);
            i = least;
        }
    }
}
