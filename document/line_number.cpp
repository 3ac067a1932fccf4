/*
 * Turns a document's 0-based line index into the number shown to the user and back, by one offset
 * of 0 or 1.
 */
#include "document/line_number.h"

#include <algorithm>

#include "document/doc.h"

int g_bCountFromOne = 0;

int FirstShownLine() { return g_bCountFromOne ? 1 : 0; }

int ShownLineOfRow(const CDoc& doc, Row row) { return doc.LineOfRow(row).Get() + FirstShownLine(); }

Row RowOfShownLine(const CDoc& doc, int shown)
{
    return doc.FirstRowOfLine(Line(std::max(0, shown - FirstShownLine())));
}

int LastShownLine(const CDoc& doc) { return std::max(0, doc.CountLines() - 1) + FirstShownLine(); }
