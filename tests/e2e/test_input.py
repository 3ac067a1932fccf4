#!/usr/bin/env python3
"""The view's input end to end on the real window: the jump dialog, Shift+End
and Ctrl+C read back through the clipboard, a double click on a word, and
keys pressed while zabo --tail still reads the file."""

import subprocess

import harness

LINES = ["line %d" % i for i in range(100)]
LINES[42] = "the answer is 42"


def _log(s, lines):
    return s.write("input.log", "".join(line + "\r\n" for line in lines).encode())


def _primary():
    return subprocess.run(["xclip", "-o", "-selection", "primary"], capture_output=True,
                          timeout=harness.LIMIT).stdout


@harness.case
def jump_shift_end_copy(s):
    app = s.start(_log(s, LINES))
    win = s.wait_window(app, "input.log - zabo")
    s.key(win, "ctrl+g")
    dlg = s.wait_window(app, "ｼﾞｬﾝﾌﾟ")
    # The box opens with 0 selected: typing replaces it.
    s.type(dlg, "42")
    s.key(dlg, "Return")
    s.wait_until(lambda: not s.windows(app, "ｼﾞｬﾝﾌﾟ"), "the jump dialog to close")
    s.key(win, "shift+End", "ctrl+c")
    s.wait_until(lambda: s.clipboard() == b"the answer is 42", "the jumped-to line on the clipboard")
    assert _primary() == b"the answer is 42", _primary()
    # Down from there and a selection over a line end: CR LF between the lines.
    s.key(win, "Home", "shift+Down", "shift+Down", "ctrl+c")
    s.wait_until(lambda: s.clipboard() == b"the answer is 42\r\nline 43\r\n", "two lines on the clipboard")


@harness.case
def double_click_copies_the_word(s):
    s.write_settings({"Font": {"FaceName": "DejaVu Sans Mono", "PointSize": "100"},
                      "Option": {"LineNumber": "0"}})
    # Every row starts with the word, so the click needs no row position.
    app = s.start(_log(s, ["beta_gamma-delta(x) alpha %d" % i for i in range(200)]))
    win = s.wait_window(app, "input.log - zabo")
    height = s.geometry(win)[3]
    s.focus(win)
    subprocess.run(["xdotool", "mousemove", "--window", str(win), "20", str(height // 2),
                    "click", "--repeat", "2", "--delay", "60", "1"], check=True, timeout=harness.LIMIT)
    s.key(win, "ctrl+c")
    s.wait_until(lambda: s.clipboard() == b"beta_gamma-delta", "the double-clicked word on the clipboard")


@harness.case
def keys_while_the_tail_is_read_act_at_its_end(s):
    # A file whose index takes a while (2 GiB of zeros, sparse on disk) ends
    # in the line the keys are meant for: they come while zabo --tail still
    # waits for the end, and act once it is shown.
    path = s.path("big.log")
    with open(path, "wb") as f:
        f.write(b"first\r\n")
        f.truncate(2 << 30)
        f.seek(0, 2)
        f.write(b"\r\nlast line\r\n")
    app = s.start("--tail", path)
    win = s.wait_window(app, "big.log - zabo")
    s.key(win, "shift+Up")

    def copied():
        s.key(win, "ctrl+c")
        return s.clipboard() == b"last line\r\n"
    s.wait_until(copied, "the last line on the clipboard")


if __name__ == "__main__":
    harness.main()
