// How zabo-tail learns whether its zabo could show a window: it starts zabo
// with one end of a socket pair as the descriptor kShownFdVariable names;
// zabo writes one byte to it once its main window is on the screen, and a
// zabo that ends before (no display, a failed start) closes it unwritten.
#pragma once

inline constexpr char kShownFdVariable[] = "ZABO_SHOWN_FD";

// At start: takes the descriptor over, so that no program zabo starts
// inherits it.
void TakeWindowShownNotice();
// The main window is shown: tells whoever asked, once.
void NotifyWindowShown();
