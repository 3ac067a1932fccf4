// Records: a row that carries a stamp starts a record, a row without one
// continues the record above (a stack trace stays with its error). The rows
// of a file before its first stamp are a record of their own.
#pragma once

#include <cstdint>
#include <functional>

#include "timestamp/stamp_format.h"

// A row's stamp, or kNoStamp; the document backs it with its line reader.
using RowStampFn = std::function<int64_t(int row)>;

inline bool StartsRecord(int row, int64_t stamp)
{
    return row == 0 || stamp != kNoStamp;
}

// The first row of the record that holds row; reads the rows from row up to
// that one.
int RecordFirstRow(int row, const RowStampFn& stampOf);

// The row after the record that holds row (rows for the last record); reads
// the rows after row up to that one.
int RecordEndRow(int row, int rows, const RowStampFn& stampOf);
