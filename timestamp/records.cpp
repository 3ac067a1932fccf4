/*
 * Finds a record's bounds by stepping row by row; row 0 stops the upward walk.
 */
#include "timestamp/records.h"

int RecordFirstRow(int row, const RowStampFn& stampOf)
{
    while (!StartsRecord(row, stampOf(row)))
        --row;
    return row;
}

int RecordEndRow(int row, int rows, const RowStampFn& stampOf)
{
    while (++row < rows && !StartsRecord(row, stampOf(row))) {
    }
    return row;
}
