// The time-stamp format each row of a document is read in, for a reader on
// another thread: the file's own for every row, or, for logs merged by time
// (document/merged_logs.h), the format of the file each row comes from, as
// the row map tells (a copy, which reads the rows as they were when made).
#pragma once

#include <utility>
#include <vector>

#include "document/row_map.h"
#include "timestamp/stamp_format.h"

class CRowFormats {
public:
    explicit CRowFormats(const StampFormat& format) : m_formats{format} {}
    // formats: one a file of map.
    CRowFormats(std::vector<StampFormat> formats, CRowMap map) : m_formats(std::move(formats)), m_map(std::move(map)) {}

    // The format of row; a row past the map's is read in the first file's.
    const StampFormat& Of(Row row) const
    {
        return row.Get() < m_map.Rows() ? m_formats[m_map.At(row).file] : m_formats.front();
    }

private:
    std::vector<StampFormat> m_formats;
    CRowMap m_map;
};
