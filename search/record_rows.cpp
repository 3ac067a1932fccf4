#include "search/record_rows.h"

#include <algorithm>
#include <new>

#include "document/file_reader.h"
#include "document/line_index.h"
#include "document/line_text.h"
#include "timestamp/stamp_scan.h"

namespace {

// The window read at a time: a few thousand rows of a log, so that the rows
// around the lines found nearby come with one read.
constexpr int64_t kWindowBytes = 256 << 10;
// Bytes before the row asked for that come with it, for the rows above it
// that a record's first row is looked for in.
constexpr int64_t kWindowBack = 4 << 10;

}  // namespace

CRecordRows::CRecordRows(CFileReader& file, const CIndexSlice& starts, bool crLineEnds, const CRowFormats& formats)
    : m_file(file),
      m_starts(starts),
      m_bCrLineEnds(crLineEnds),
      m_formats(formats),
      m_nEnd(starts.First().Get()),
      m_pWindow(new (std::nothrow) char[kWindowBytes])
{
    if (!m_pWindow)
        m_end = ScanEnd::Failed;
}

CRecordRows::~CRecordRows() = default;

int64_t CRecordRows::Offset(int row)
{
    if (row == m_nReadRow)
        return m_nReadOffset;
    if (row == m_nReadRow + 1)
        return m_nNextOffset;
    return m_starts.Offset(Row(row));
}

void CRecordRows::After(int line)
{
    const int first = m_starts.First().Get();
    m_nEnd = std::max(line + 1, first);
    m_bEndUnsure = line >= first;
}

bool CRecordRows::RowText(int row, const char** text, int* len)
{
    const int64_t start = Offset(row);
    const int64_t next = Offset(row + 1);
    m_nReadRow = row;
    m_nReadOffset = start;
    m_nNextOffset = next;
    const int64_t n = std::min<int64_t>(next - start, kLineBuffer);
    if (start < m_nWindowStart || start + n > m_nWindowStart + m_nWindowSize) {
        m_nWindowStart = std::max(start - kWindowBack, m_starts.Offset(m_starts.First()));
        m_nWindowSize = m_file.Read(m_pWindow.get(), m_nWindowStart, kWindowBytes);
        if (m_nWindowSize < 0) {
            m_nWindowSize = 0;
            m_end = ScanEnd::Failed;
            return false;
        }
    }
    // The last line of a file without a final line end has its end entry
    // past the end of the file.
    const int64_t held = std::min(n, m_nWindowStart + m_nWindowSize - start);
    if (held < 0 || held < n - 2) {
        m_end = ScanEnd::Truncated;
        return false;
    }
    const char* p = m_pWindow.get() + (start - m_nWindowStart);
    int64_t size = held;
    if (size > 0 && p[size - 1] == '\n')
        --size;
    if (size > 0 && p[size - 1] == '\r' && (m_bCrLineEnds || size < held))
        --size;
    *text = p;
    *len = static_cast<int>(size);
    return true;
}

bool CRecordRows::Starts(int row)
{
    if (row == m_starts.First().Get())
        return true;  // nothing above it is read
    if (m_starts.Continues(Row(row)))
        return false;
    // Whether a stamp is there, not its time, which costs as much again.
    const char* text;
    int len;
    StampFields fields;
    const StampFormat& format = m_formats.Of(Row(row));
    return RowText(row, &text, &len) && FindStamp(format.kind, text, len, format.column, format.reach, fields) >= 0;
}

ScanEnd CRecordRows::Add(const std::vector<uint32_t>& lines, RecordRows* out)
{
    const int rows = m_starts.Last().Get();
    for (size_t i = 0; i < lines.size() && !Unread();) {
        const int found = static_cast<int>(lines[i]);
        if (found < m_nEnd) {
            ++i;  // a line of the record added last
            continue;
        }
        int first = found;
        while (first > m_nEnd && !Starts(first) && !Unread())
            --first;
        if (first == m_nEnd && m_bEndUnsure && !Unread() && !Starts(first)) {
            // No stamp since the line before these: found is a line of its
            // record, as are those up to the next stamp among these lines.
            int end = found + 1;
            while (end <= static_cast<int>(lines.back()) && !Starts(end) && !Unread())
                ++end;
            m_nEnd = end;
            continue;
        }
        m_bEndUnsure = false;
        int end = found + 1;
        while (end < rows && !Starts(end) && !Unread())
            ++end;
        if (Unread())
            break;
        out->records.push_back(static_cast<uint32_t>(first));
        out->records.push_back(static_cast<uint32_t>(found));
        // Each line once: by the row of its match where one was found in
        // it, else by its first row.
        for (int row = first; row < end;) {
            int next = row + 1;
            while (next < end && m_starts.Continues(Row(next)))
                ++next;
            while (i < lines.size() && static_cast<int>(lines[i]) < row)
                ++i;
            const bool match = i < lines.size() && static_cast<int>(lines[i]) < next;
            out->rows.push_back(match ? lines[i] : static_cast<uint32_t>(row));
            row = next;
        }
        m_nEnd = end;
    }
    return m_end;
}
