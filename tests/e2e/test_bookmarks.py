#!/usr/bin/env python3
"""Bookmarks on the real window: Ctrl+F2 on two lines, F2 and Shift+F2 to
them, their lines copied from the Edit menu and read from the clipboard; the
file opened again brings them back. F4 then steps through the match list."""

import os

import harness


def _copied(s, win, keys, expected, what):
    s.set_clipboard(b"before")
    s.key(win, *keys)
    s.wait_until(lambda: s.clipboard() == expected, what)


@harness.case
def bookmarks_copy_and_come_back(s):
    log = s.write("marks.log", "".join("line %d\r\n" % i for i in range(30)).encode())
    app = s.start(log)
    win = s.wait_window(app, "marks.log - zabo")
    s.key(win, *["Down"] * 3, "ctrl+F2", *["Down"] * 5, "ctrl+F2")
    _copied(s, win, ["ctrl+Home", "F2", "shift+End", "ctrl+c"], b"line 3", "F2 to the first bookmark")
    _copied(s, win, ["Home", "F2", "shift+End", "ctrl+c"], b"line 8", "F2 to the second")
    _copied(s, win, ["Home", "shift+F2", "shift+End", "ctrl+c"], b"line 3", "Shift+F2 back to the first")
    _copied(s, win, ["alt+e", "l"], b"line 3\r\nline 8\r\n", "the bookmarked lines")
    s.key(win, "ctrl+w")
    assert s.wait_exit(app) == 0
    state = os.path.join(os.environ["XDG_STATE_HOME"], "zabo")
    assert len(os.listdir(state)) == 1, os.listdir(state)

    app = s.start(log)
    win = s.wait_window(app, "marks.log - zabo")
    _copied(s, win, ["ctrl+End", "shift+F2", "shift+End", "ctrl+c"], b"line 8", "the bookmarks back")
    _copied(s, win, ["alt+e", "l"], b"line 3\r\nline 8\r\n", "the bookmarked lines again")

    # The match list's matches from the keyboard, with the view's focus back.
    s.key(win, "ctrl+l")
    s.type(win, "line 2")
    s.key(win, "Return", "ctrl+l", "ctrl+Home")
    def stepped():
        s.key(win, "ctrl+Home", "F4", "F4", "ctrl+c")
        return s.clipboard() == b"line 2"
    s.wait_until(stepped, "F4 to a match of the list")
    _copied(s, win, ["shift+End", "ctrl+c"], b"line 20", "the second match's line")


if __name__ == "__main__":
    harness.main()
