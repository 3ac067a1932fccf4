#!/usr/bin/env python3
"""Logs merged by time on the real window: zabo --merge shows two logs as
one, the jump to a time lands on the other file's line, a copy takes the
merged lines, and a line one of them gains later comes at the end."""

import harness

APP = ["2026-12-01 10:00:%02d.000 app %d" % (i * 2, i) for i in range(20)]
DB = ["2026-12-01 10:00:%02d.500 db %d" % (i * 2 + 1, i) for i in range(20)]


@harness.case
def merge_orders_two_logs_by_time_and_follows_them(s):
    app_log = s.write("app.log", "".join(line + "\n" for line in APP).encode())
    db_log = s.write("db.log", "".join(line + "\r\n" for line in DB).encode())
    app = s.start("--merge", app_log, db_log)
    win = s.wait_window(app, "app.log + db.log - zabo")
    s.key(win, "ctrl+shift+g")
    dlg = s.wait_window(app, "時刻へｼﾞｬﾝﾌﾟ")
    s.key(dlg, "ctrl+a")
    s.type(dlg, "10:00:05")
    s.key(dlg, "Return")
    s.wait_until(lambda: not s.windows(app, "時刻へｼﾞｬﾝﾌﾟ"), "the dialog to close")
    # Two lines from the one at 10:00:05.500: the other file's, then this one's.
    s.key(win, "shift+Down", "shift+Down", "ctrl+c")
    s.wait_until(lambda: s.clipboard() == (DB[2] + "\r\n" + APP[3] + "\n").encode(),
                 "the merged lines on the clipboard")
    with open(app_log, "ab") as f:
        f.write(b"2026-12-01 10:01:00.000 app late\n")

    def last_line():
        s.key(win, "ctrl+End", "Up", "Home", "shift+End", "ctrl+c")
        return s.clipboard() == b"2026-12-01 10:01:00.000 app late"
    s.wait_until(last_line, "the new line at the end")


if __name__ == "__main__":
    harness.main()
