#!/usr/bin/env python3
"""The find dialog end to end: Ctrl+F, a pattern typed, the pattern box ticked
by its mnemonic, Enter, the dialog closed, and the match copied; Ctrl+X
stopping a long search while the find field has the focus; and a search in a
gzip file, opened as the text it holds."""

import gzip
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import harness  # noqa: E402


@harness.case
def find_pattern_and_copy(s):
    log = s.write("find.log", b"alpha 12\r\nbeta c42d gamma\r\ndelta c7\r\n")
    app = s.start(log)
    win = s.wait_window(app, "find.log - zabo")
    s.key(win, "ctrl+f")
    dlg = s.wait_window(app, "検索")
    s.type(dlg, "c[0-9]+d")  # replaces the initial text, the word at the caret
    s.key(dlg, "alt+r", "Return", "Escape")
    s.wait_until(lambda: not s.windows(app, "検索"), "the find dialog to close")
    s.key(win, "ctrl+c")
    s.wait_until(lambda: s.clipboard() == b"c42d", "the match on the clipboard")
    # The dialog saved its position for this instance as it closed.
    assert s.settings()["WindowPlacement"]["Find0"], s.settings()


@harness.case
def ctrl_x_in_the_find_field_stops_the_search(s):
    # Every line makes the pattern backtrack over its run of digits, so the
    # whole search would take far longer than any wait here; the last line matches.
    line = b"0" * 120 + b"a0\r\n"
    log = s.write("slow.log", line * 300000 + b"found ab\r\n")
    app = s.start(log)
    win = s.wait_window(app, "slow.log - zabo")
    s.key(win, "ctrl+f")
    dlg = s.wait_window(app, "検索")
    s.type(dlg, "[0-9]*[a-z][a-z]")
    # The pattern box, then the find field again with its text selected, then
    # the search, and Ctrl+X while it runs.
    s.key(dlg, "alt+r", "alt+n", "Return", "ctrl+x")
    s.key(dlg, "Escape")
    s.wait_until(lambda: not s.windows(app, "検索"), "the find dialog to close")
    # The find command comes back only once no search runs.
    s.key(win, "ctrl+f")
    s.wait_window(app, "検索")
    assert s.clipboard() == b"", s.clipboard()  # the field's text was not cut


@harness.case
def find_utf8_word_and_copy(s):
    text = "naïve log\r\nerror: ファイルが見つかりません 😀\r\nend\r\n".encode()
    log = s.write("utf8.log", text)
    app = s.start(log)
    win = s.wait_window(app, "utf8.log - zabo")
    word = "見つかり".encode()
    s.set_clipboard(word)  # the key tool types ASCII only
    s.key(win, "ctrl+f")
    dlg = s.wait_window(app, "検索")
    s.key(dlg, "ctrl+v", "Return", "Escape")
    s.wait_until(lambda: not s.windows(app, "検索"), "the find dialog to close")
    s.set_clipboard(b"stale")
    s.key(win, "ctrl+c")
    s.wait_until(lambda: s.clipboard() == word, "the match on the clipboard")


@harness.case
def find_in_a_gzip_file(s):
    # Several chunks of text, the match past the first.
    lines = b"".join(b"2026-12-05 10:00:%02d INFO request %d accepted\n" % (i % 60, i) for i in range(40000))
    log = s.write("app.log.2.gz", gzip.compress(lines + b"2026-12-05 11:00:00 ERROR disk c42d full\n" + lines))
    app = s.start(log)
    win = s.wait_window(app, "app.log.2.gz (gzip 圧縮) - zabo")
    s.key(win, "ctrl+f")
    dlg = s.wait_window(app, "検索")
    s.type(dlg, "c42d full")
    s.key(dlg, "Return", "Escape")
    s.wait_until(lambda: not s.windows(app, "検索"), "the find dialog to close")
    s.key(win, "ctrl+c")
    s.wait_until(lambda: s.clipboard() == b"c42d full", "the match on the clipboard")


if __name__ == "__main__":
    harness.main()
