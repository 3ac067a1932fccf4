#!/usr/bin/env python3
"""A rotated log on the real window: zabo --rotated shows the rotated files,
compressed or not, oldest first and the live file last as one text, read
back through the clipboard, and goes on with the new live file when the log
is rotated while it is shown."""

import gzip
import os

import harness


@harness.case
def rotated_set_reads_as_one_text_and_follows_a_rotation(s):
    s.write("app.log.2.gz", gzip.compress(b"oldest 1\noldest 2\n"))
    s.write("app.log.1", b"older 1\nolder 2 without its line end")
    live = s.write("app.log", b"live 1\n")
    app = s.start("--rotated", live)
    win = s.wait_window(app, "app.log (ﾛｰﾃｰｼｮﾝをまとめて表示) - zabo")
    # Across the parts: a part's last line ends where the part does.
    s.key(win, "ctrl+Home", "ctrl+shift+End", "ctrl+c")
    s.wait_until(lambda: s.clipboard() == b"oldest 1\noldest 2\nolder 1\nolder 2 without its line end\nlive 1\n",
                 "every part on the clipboard")
    # Rotated by rename: the rows shown stay, the new live file's follow.
    os.rename(s.path("app.log.1"), s.path("app.log.3"))
    os.rename(s.path("app.log.2.gz"), s.path("app.log.4.gz"))
    os.rename(s.path("app.log"), s.path("app.log.1"))
    s.write("app.log", b"new 1\n")

    def copied_all():
        s.key(win, "ctrl+Home", "ctrl+shift+End", "ctrl+c")
        return s.clipboard() == b"oldest 1\noldest 2\nolder 1\nolder 2 without its line end\nlive 1\nnew 1\n"
    s.wait_until(copied_all, "the new live file after the rows shown")


if __name__ == "__main__":
    harness.main()
