// Where the listed lines of a file lie, at the resolution of a strip a few
// thousand pixels tall at most: kBuckets buckets of 2^shift lines each, each
// holding the first listed line that falls in it (-1: none), 8 bytes a
// bucket whatever the number of lines listed. The shift is the smallest that
// fits the file's line count; as the file grows past what the buckets cover,
// neighbours merge in pairs, so a file of more lines than buckets always
// fills more than half of them, more than any strip has pixel rows.
//
// A strip h rows tall draws the buckets in use (U of them) to its rows:
// with U > h, row y stands for buckets ceil(y U / h) .. ceil((y + 1) U / h) - 1
// and bucket b lies on row floor(b h / U); with fewer buckets than rows (a
// short file) each bucket takes rows ceil(b h / U) .. ceil((b + 1) h / U) - 1.
// Adding a batch of ascending lines costs O(buckets it touches × log batch),
// drawing O(U), and neither depends on how many lines are listed.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

class COverviewBuckets {
public:
    static constexpr int64_t kBuckets = 16384;

    COverviewBuckets();

    // The file is lines lines long now. A longer file merges buckets as
    // needed; a shorter one forgets the listed lines past its end.
    void SetLineCount(int64_t lines);
    int64_t LineCount() const { return m_nLines; }
    // No line is listed; the buckets fit the line count anew.
    void Clear();
    // Lists lines, in increasing order; a line past the count lengthens the file.
    void Add(std::span<const uint32_t> lines);
    bool IsEmpty() const { return m_nFilled == 0; }
    int64_t FilledBuckets() const { return m_nFilled; }

    int Shift() const { return m_nShift; }
    // The buckets the lines fill, the last perhaps in part.
    int64_t BucketsInUse() const { return (m_nLines + (int64_t{1} << m_nShift) - 1) >> m_nShift; }
    // The first listed line in bucket b, -1 when none is.
    int64_t FirstIn(int64_t bucket) const { return m_aFirst[static_cast<size_t>(bucket)]; }
    // The first listed line in buckets [from, to), -1 when none is.
    int64_t FirstInRange(int64_t from, int64_t to) const;

    // For a strip of height rows: the buckets row y stands for, [first, end).
    std::pair<int64_t, int64_t> BucketsOfRow(int y, int height) const;
    // The rows bucket b is drawn on, [first, end).
    std::pair<int, int> RowsOfBucket(int64_t bucket, int height) const;
    // The lines row y stands for, [first, end), within the file.
    std::pair<int64_t, int64_t> LinesOfRow(int y, int height) const;

private:
    // The smallest shift at which the buckets cover lines lines.
    static int ShiftFor(int64_t lines);
    void MergeTo(int shift);

    std::vector<int64_t> m_aFirst;
    int64_t m_nLines = 0;
    int64_t m_nFilled = 0;  // buckets that hold a line
    int m_nShift = 0;
};
