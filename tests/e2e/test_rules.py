#!/usr/bin/env python3
"""Colour rules on the real windows: the log levels' rules added through the
highlight dialog paint the ERROR line in their colour, in the window that
saved them and in another one that was already running."""

import subprocess

import harness

# The background of the rule for FATAL and ERROR.
ERROR_BACK = (198, 40, 40)


def _pixels_of(s, win, rgb):
    """How many pixels of the window's contents have the colour rgb."""
    ppm = subprocess.run(["import", "-window", str(win), "-depth", "8", "ppm:-"], capture_output=True,
                         check=True, timeout=harness.LIMIT).stdout
    # P6, width, height, the largest value, each followed by one blank, then the pixels.
    fields, start = [], 0
    while len(fields) < 4:
        while ppm[start:start + 1].isspace():
            start += 1
        end = start
        while not ppm[end:end + 1].isspace():
            end += 1
        fields.append(ppm[start:end])
        start = end
    data = ppm[start + 1:]
    return sum(1 for px in zip(data[0::3], data[1::3], data[2::3]) if px == rgb)


@harness.case
def log_levels_colour_error_lines_in_every_window(s):
    log = s.write("levels.log", "".join(line + "\r\n" for line in [
        "12:00:00 INFO  service started",
        "12:00:01 DEBUG cache warm",
        "12:00:02 ERROR disk full",
        "12:00:03 WARN  retrying",
        "12:00:04 errors=0 summary",
    ]).encode())
    # Side by side, so that neither window covers the other.
    s.write_settings({"WindowPos": {"Instance0": "0 0 600 400", "Instance1": "620 0 600 400"}})
    other = s.start(log)
    other_win = s.wait_window(other, "levels.log - zabo")
    app = s.start(log)
    win = s.wait_window(app, "levels.log - zabo")
    row = 600 // 2  # an ERROR row painted whole holds this many pixels at least
    assert _pixels_of(s, win, ERROR_BACK) < row

    s.key(win, "alt+v", "h")
    dialog = s.wait_window(app, "ﾊｲﾗｲﾄ")
    # ﾛｸﾞﾚﾍﾞﾙ adds the rules, which the list shows in their colours; Enter in
    # the text field presses OK.
    def added():
        s.key(dialog, "alt+g")
        return _pixels_of(s, dialog, ERROR_BACK) > 0
    s.wait_until(added, "the log levels' rules in the dialog's list")
    s.key(dialog, "alt+t", "Return")
    s.wait_until(lambda: not s.windows(app, "ﾊｲﾗｲﾄ"), "the dialog to close")
    s.wait_until(lambda: _pixels_of(s, win, ERROR_BACK) >= row, "the ERROR line in red")
    s.wait_until(lambda: _pixels_of(s, other_win, ERROR_BACK) >= row, "the ERROR line in red in the other window")
    rules = s.settings()["Highlight"]["Rules"]
    assert rules.count("pcre2 nocase") == 4, rules


if __name__ == "__main__":
    harness.main()
