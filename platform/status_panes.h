// The panes of the status line, by index: the prompts, the search's progress
// and notices; the count of lines indexed; the time of the caret's line; the
// part of the document the caret's line comes from (its file, where several
// are shown as one), which stands right of the count.
#pragma once

enum StatusPane : int { kPromptPane = 0, kCountPane = 1, kTimePane = 2, kPartPane = 3 };
constexpr int kStatusPanes = 4;
