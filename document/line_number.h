// The line numbers the user sees and types: 0-based by default, counted from
// 1 when the user chose so. Every place that shows or takes a line number
// goes through these two, so they all agree.
#pragma once

#include "document/row_line.h"

class CDoc;

// Process-wide, like the beep: set from the settings by the view.
extern int g_bCountFromOne;

// The number shown for the line that row belongs to.
int ShownLineOfRow(const CDoc& doc, Row row);
// The first row of the line the user named by its shown number; the row past
// the last for a number past the last line, row 0 for one before the first.
Row RowOfShownLine(const CDoc& doc, int shown);
// The least and the greatest number a line of doc is shown with.
int FirstShownLine();
int LastShownLine(const CDoc& doc);
