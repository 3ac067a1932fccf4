#!/usr/bin/env python3
"""The match list beside the view on the real window: the copy and cut keys
of the list and of its text field while the view has nothing selected,
opening and closing the list over the caret's row, which selects nothing,
the box of whole records turned on from the keyboard, and the list's own
keys through thousands of rows."""

import harness


def _log(s, lines):
    return s.write("pane.log", "".join(line + "\r\n" for line in lines).encode())


def _listing(s, lines, text):
    # The window of a log with its list of text, the focus in the list.
    app = s.start(_log(s, lines))
    win = s.wait_window(app, "pane.log - zabo")
    s.set_clipboard(b"before")
    s.key(win, "ctrl+l")
    s.type(win, text)
    s.key(win, "Return", "Tab")
    return win


def _copy_until(s, win, keys, expected, what):
    # The listing runs on a thread of its own: the keys go again until the
    # rows are there to copy.
    def copied():
        s.key(win, *keys)
        return s.clipboard() == expected
    s.wait_until(copied, what)


@harness.case
def list_and_field_keep_their_copy_and_cut_keys(s):
    win = _listing(s, ["alpha 1", "beta", "alpha 2"], "alpha")
    _copy_until(s, win, ["ctrl+a", "ctrl+c"], b"alpha 1\r\nalpha 2", "the list's rows on the clipboard")
    s.key(win, "shift+Tab", "ctrl+a", "ctrl+c")
    s.wait_until(lambda: s.clipboard() == b"alpha", "the field's text on the clipboard")
    s.key(win, "Home", "shift+Right", "shift+Right", "ctrl+x")
    s.wait_until(lambda: s.clipboard() == b"al", "the cut text on the clipboard")
    s.key(win, "ctrl+a", "ctrl+c")
    s.wait_until(lambda: s.clipboard() == b"pha", "what the cut left in the field")


@harness.case
def opening_the_list_over_the_caret_selects_nothing(s):
    app = s.start(_log(s, ["line %d" % i for i in range(300)]))
    win = s.wait_window(app, "pane.log - zabo")
    s.set_clipboard(b"before")
    # The caret after the last line, on the last whole row, which the list
    # covers; the list opens and closes; then one line up is all that is selected.
    s.key(win, "ctrl+End", "ctrl+l", "ctrl+l", "ctrl+c", "shift+Up", "ctrl+c")
    s.wait_until(lambda: s.clipboard() != b"before", "a copy")
    assert s.clipboard() == b"line 299\r\n", s.clipboard()


@harness.case
def whole_records_list_and_copy_the_stack_trace_with_its_error(s):
    trace = ["2026-12-01 10:00:01,002 ERROR [main] request failed",
             "java.lang.IllegalStateException: boom",
             "\tat com.example.App.handle(App.java:42)",
             "Caused by: java.io.IOException: disk full"]
    win = _listing(s, ["2026-12-01 10:00:00,001 INFO  [main] started"] + trace
                   + ["2026-12-01 10:00:02,003 INFO  [main] stopped"], "IOException")
    _copy_until(s, win, ["ctrl+a", "ctrl+c"], trace[3].encode(), "the line found")
    # From the list to the box of whole records (kind, case, bookmarks,
    # records), on, and back to the list: the record whole.
    s.key(win, "Tab", "Tab", "Tab", "Tab", "space", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab")
    _copy_until(s, win, ["ctrl+a", "ctrl+c"], "\r\n".join(trace).encode(), "the record on the clipboard")
    s.wait_until(lambda: s.settings().get("MatchList", {}).get("Records") == "1", "the box's setting stored")


@harness.case
def the_lists_keys_move_through_thousands_of_rows(s):
    win = _listing(s, ["line %d%s" % (i, " hit" if i % 2 == 0 else "") for i in range(4000)], "hit")
    _copy_until(s, win, ["End", "ctrl+c"], b"line 3998 hit", "the last row on the clipboard")
    s.key(win, "Home", "Down", "Down", "ctrl+c")
    s.wait_until(lambda: s.clipboard() == b"line 4 hit", "the third row on the clipboard")
    s.key(win, "Page_Down", "Page_Up", "ctrl+c")
    s.wait_until(lambda: s.clipboard() == b"line 4 hit", "the same row after a page down and up")


if __name__ == "__main__":
    harness.main()
