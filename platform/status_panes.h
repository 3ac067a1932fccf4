// The panes of the status line, by index: the prompts, the search's progress
// and notices; the count of lines indexed; the time of the caret's line; the
// file the caret's line comes from, where a rotated log or several logs
// merged by time are shown as one.
#pragma once

enum StatusPane : int { kPromptPane = 0, kCountPane = 1, kTimePane = 2, kPartPane = 3 };
constexpr int kStatusPanes = 4;
