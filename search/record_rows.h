// The lines a listing found, grouped into the records that hold them: a row
// with a time stamp starts a record and the rows without one under it belong
// to it (timestamp/records.h), so that a stack trace lists with its error.
// A stage of its own after the scan: it takes the rows found, in order, and
// reads the rows around each one through a window of its own on the file,
// usually the row found and the one after it. The lines of a listing may be
// grouped in parts, each by a CRecordRows of its own that is told the last
// line before its part (After): the parts' records, put in order, are those
// that one grouping of every part in turn gives.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "document/row_formats.h"
#include "search/list_scan.h"

class CFileReader;
class CIndexSlice;

struct RecordRows {
    // Every line of the records, each by one row: a line found by the row its
    // match begins on, any other by its first row; in order.
    std::vector<uint32_t> rows;
    // Each record as two rows: its first, and the row its first line found is listed by.
    std::vector<uint32_t> records;
};

class CRecordRows {
public:
    // The rows of starts, read through file (the caller's own, for one
    // thread), each row's stamp in its format. The records begin at starts'
    // first row or after it.
    CRecordRows(CFileReader& file, const CIndexSlice& starts, bool crLineEnds, const CRowFormats& formats);
    ~CRecordRows();

    // Adds to out the records of lines (rows found, in order, after those
    // added before) that no record added before holds. Done; Truncated when
    // the file ends before a record's rows, Failed when it cannot be read
    // there (and from then on), with the records before them added.
    ScanEnd Add(const std::vector<uint32_t>& lines, RecordRows* out);
    // The lines added next come after line (-1: none), which was grouped
    // elsewhere: the lines of the record that holds it are passed over.
    void After(int line);

private:
    // Whether row starts a record; false for a row that cannot be read.
    bool Starts(int row);
    bool Unread() const { return m_end != ScanEnd::Done; }
    // The text of row without its line end into *text, *len; false when it cannot be read.
    bool RowText(int row, const char** text, int* len);
    // The offset of row: the row read last gives its own start and the next
    // one's, so that a walk up or down asks the index once a row.
    int64_t Offset(int row);

    CFileReader& m_file;
    const CIndexSlice& m_starts;
    const bool m_bCrLineEnds;
    const CRowFormats m_formats;
    int m_nEnd;  // the row after the last record added
    // m_nEnd is the row after a line grouped elsewhere, not known to start a record.
    bool m_bEndUnsure = false;
    ScanEnd m_end = ScanEnd::Done;
    std::unique_ptr<char[]> m_pWindow;
    int64_t m_nWindowStart = 0;
    int64_t m_nWindowSize = 0;
    int m_nReadRow = -2;  // the row read last (none yet), and where it starts
    int64_t m_nReadOffset = 0;
    int64_t m_nNextOffset = 0;  // where the row after it starts
};
