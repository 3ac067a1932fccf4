#!/usr/bin/env python3
"""The jump to a time on the real window: Ctrl+Shift+G, a time that is none
keeps the dialog open, a time typed against the caret's line's date moves
the caret, and the line is read back through the clipboard."""

import harness

# A line every ten seconds from 10:00:00, after a host name.
LINES = ["web1 2026-12-01 10:%02d:%02d.000 INFO request %d" % (i // 6, i % 6 * 10, i) for i in range(300)]


@harness.case
def ctrl_shift_g_jumps_to_the_first_line_at_a_time(s):
    log = s.write("time.log", "".join(line + "\r\n" for line in LINES).encode())
    app = s.start(log)
    win = s.wait_window(app, "time.log - zabo")
    s.key(win, "ctrl+shift+g")
    dlg = s.wait_window(app, "時刻へｼﾞｬﾝﾌﾟ")
    # The box opens with the caret's line's time selected: typing replaces it.
    s.type(dlg, "soon")
    s.key(dlg, "Return")
    s.key(dlg, "ctrl+a")
    s.type(dlg, "10:30:05")
    s.key(dlg, "Return")
    s.wait_until(lambda: not s.windows(app, "時刻へｼﾞｬﾝﾌﾟ"), "the dialog to close")
    s.key(win, "shift+End", "ctrl+c")
    s.wait_until(lambda: s.clipboard() == LINES[181].encode(), "the line of 10:30:10 on the clipboard")


if __name__ == "__main__":
    harness.main()
