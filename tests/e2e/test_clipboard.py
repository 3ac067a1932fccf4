#!/usr/bin/env python3
"""Copy through the real clipboard: the whole of a file selected with
Ctrl+Home and Ctrl+Shift+End, copied with Ctrl+C and read back by xclip, for
a UTF-8 and a Shift_JIS file, small (one property) and large (in pieces)."""

import subprocess

import harness

JAPANESE = "2024/01/01 12:00:00 [情報] 処理を開始しました ﾃｽﾄ"


def _read(selection="clipboard", target=None):
    args = ["xclip", "-o", "-selection", selection]
    if target:
        args += ["-t", target]
    return subprocess.run(args, capture_output=True, timeout=harness.LIMIT).stdout


def _copy_all(s, name, data):
    """Opens data as name, selects it all and copies it; the window."""
    app = s.start(s.write(name, data))
    win = s.wait_window(app, name + " - zabo")
    s.key(win, "ctrl+Home", "ctrl+shift+End", "ctrl+c")
    return win


@harness.case
def copies_line_ends_and_text_of_both_encodings(s):
    # UTF-8 with LF line ends and no line end at the end: the bytes as they are.
    utf8 = ("%s\nJosé 😀\nlast" % JAPANESE).encode()
    _copy_all(s, "utf8.log", utf8)
    s.wait_until(lambda: s.clipboard() == utf8, "the UTF-8 file on the clipboard")
    assert _read(target="text/plain;charset=utf-8") == utf8
    assert _read("primary") == utf8
    # Shift_JIS with CR LF: UTF-8 to readers of text, the file's bytes under its charset.
    text = "%s\r\nﾃｽﾄｶ ﾂｱ\r\n" % JAPANESE
    _copy_all(s, "sjis.log", text.encode("cp932"))
    s.wait_until(lambda: s.clipboard() == text.encode(), "the Shift_JIS file on the clipboard as UTF-8")
    assert _read(target="text/plain;charset=utf-8") == text.encode()
    assert _read(target="text/plain;charset=Shift_JIS") == text.encode("cp932")
    targets = _read(target="TARGETS").split()
    for target in (b"UTF8_STRING", b"text/plain", b"text/plain;charset=utf-8", b"text/plain;charset=Shift_JIS"):
        assert target in targets, targets


@harness.case
def large_copies_arrive_whole(s):
    lines = "".join("%s %06d\n" % (JAPANESE, i) for i in range(100000))
    for name, data in (("large-utf8.log", lines.encode()), ("large-sjis.log", lines.encode("cp932"))):
        _copy_all(s, name, data)
        s.wait_until(lambda: s.clipboard() == lines.encode(), name + " on the clipboard")
        assert _read("primary") == lines.encode(), name
        assert _read(target="text/plain;charset=utf-8") == lines.encode(), name
    # The raw bytes of the last file, large too.
    assert _read(target="text/plain;charset=Shift_JIS") == lines.encode("cp932")


if __name__ == "__main__":
    harness.main()
