// The panes of the status line, by index: the prompts, the search's progress
// and notices; the count of lines indexed; the time of the caret's line; the
// part of a rotated log the caret's line is in.
#pragma once

enum StatusPane : int { kPromptPane = 0, kCountPane = 1, kTimePane = 2, kPartPane = 3 };
constexpr int kStatusPanes = 4;
