// The panes of the status line, by index: the prompts, the search's progress
// and notices; the count of lines indexed; the time of the caret's line.
#pragma once

enum StatusPane : int { kPromptPane = 0, kCountPane = 1, kTimePane = 2 };
constexpr int kStatusPanes = 3;
