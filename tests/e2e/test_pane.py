#!/usr/bin/env python3
"""The match list beside the view on the real window: the copy and cut keys
of the list and of its text field while the view has nothing selected."""

import harness


def _log(s, lines):
    return s.write("pane.log", "".join(line + "\r\n" for line in lines).encode())


def _copy_until(s, win, keys, expected, what):
    # The listing runs on a thread of its own: the keys go again until the
    # rows are there to copy.
    def copied():
        s.key(win, *keys)
        return s.clipboard() == expected
    s.wait_until(copied, what)


@harness.case
def list_and_field_keep_their_copy_and_cut_keys(s):
    app = s.start(_log(s, ["alpha 1", "beta", "alpha 2"]))
    win = s.wait_window(app, "pane.log - zabo")
    s.set_clipboard(b"before")
    s.key(win, "ctrl+l")
    s.type(win, "alpha")
    s.key(win, "Return", "Tab")
    _copy_until(s, win, ["ctrl+a", "ctrl+c"], b"alpha 1\r\nalpha 2", "the list's rows on the clipboard")
    s.key(win, "shift+Tab", "ctrl+a", "ctrl+c")
    s.wait_until(lambda: s.clipboard() == b"alpha", "the field's text on the clipboard")
    s.key(win, "Home", "shift+Right", "shift+Right", "ctrl+x")
    s.wait_until(lambda: s.clipboard() == b"al", "the cut text on the clipboard")
    s.key(win, "ctrl+a", "ctrl+c")
    s.wait_until(lambda: s.clipboard() == b"pha", "what the cut left in the field")


if __name__ == "__main__":
    harness.main()
