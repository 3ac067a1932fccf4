#!/usr/bin/env python3
"""Standard input as the document, end to end: a pipe that pauses and ends,
followed at its end; zabo - with any input; the spool kept while the window
lives and removed when it closes (also the one a killed window left); a
copy saved through the file dialog; starts that must not read their input."""

import os
import pty
import signal
import stat
import subprocess

import harness

TITLE = "標準入力 - zabo"
ENDED = "標準入力 (終了) - zabo"


def spool_folder():
    return os.path.join(os.environ["XDG_RUNTIME_DIR"], "zabo")


def spools():
    folder = spool_folder()
    return sorted(os.path.join(folder, f) for f in os.listdir(folder)) if os.path.isdir(folder) else []


def lines(first, last):
    return b"".join(b"line %d\n" % i for i in range(first, last + 1))


def last_line_is(s, win, text):
    """The caret is on the last line (with the view following it): Shift+Up
    from there selects that line."""
    def copied():
        s.key(win, "ctrl+End", "shift+Up", "ctrl+c")
        return s.clipboard() == text
    s.wait_until(copied, "%r as the last line" % text)


def writer_sees_the_reader_gone(s, fd):
    def broken():
        try:
            os.write(fd, b"more\n")
            return False
        except BrokenPipeError:
            return True
    s.wait_until(broken, "a closed pipe for the writer")


@harness.case
def pipe_is_shown_as_it_arrives_and_saved(s):
    app = s.start(stdin=subprocess.PIPE)
    app.stdin.write(lines(1, 100))
    app.stdin.flush()
    win = s.wait_window(app, TITLE)
    last_line_is(s, win, b"line 100\n")
    # The input pauses: the window waits with it, then follows what comes next.
    assert s.title(win) == TITLE
    app.stdin.write(lines(101, 5000))
    app.stdin.flush()
    last_line_is(s, win, b"line 5000\n")

    # The spool is the user's alone, and holds the input as it came.
    [spool] = spools()
    assert stat.S_IMODE(os.stat(spool_folder()).st_mode) == 0o700
    assert stat.S_IMODE(os.stat(spool).st_mode) == 0o600
    assert open(spool, "rb").read() == lines(1, 5000)

    # File > Save As keeps a copy of what has come; the spool stays the
    # document, and the input goes on arriving.
    saved = s.path("saved.log")
    s.key(win, "ctrl+shift+s")
    dialog = s.wait_window(app, "名前を付けて保存")
    s.key(dialog, "ctrl+a")
    s.type(dialog, saved)
    s.key(dialog, "Return")
    s.wait_until(lambda: os.path.exists(saved), "the saved copy")
    assert open(saved, "rb").read() == lines(1, 5000)
    assert [f for f in os.listdir(s.dir) if f.startswith(".saved.log")] == []
    assert spools() == [spool]

    app.stdin.write(lines(5001, 5002) + b"the last line without its line end")
    app.stdin.close()
    s.wait_window(app, ENDED)
    last_line_is(s, win, b"the last line without its line end")

    # Closing removes the spool alone.
    s.key(win, "alt+f", "x")
    assert s.wait_exit(app) == 0
    assert spools() == []
    assert open(saved, "rb").read() == lines(1, 5000)


@harness.case
def dash_reads_any_input_and_closing_ends_the_copy(s):
    # A pipe whose writer goes on after the window closes: it sees a closed pipe.
    read_end, write_end = os.pipe()
    app = s.start("-", stdin=read_end)
    os.close(read_end)
    os.write(write_end, lines(1, 10))
    win = s.wait_window(app, TITLE)
    last_line_is(s, win, b"line 10\n")
    s.key(win, "ctrl+w")
    assert s.wait_exit(app) == 0
    writer_sees_the_reader_gone(s, write_end)
    os.close(write_end)
    assert spools() == []

    # A file on standard input is read to its end like any input.
    given = s.write("given.log", lines(1, 3))
    with open(given, "rb") as f:
        app = s.start("-", stdin=f)
    win = s.wait_window(app, ENDED)
    last_line_is(s, win, b"line 3\n")
    s.key(win, "alt+f", "x")
    assert s.wait_exit(app) == 0


@harness.case
def a_killed_window_leaves_its_spool_to_the_next_start(s):
    read_end, write_end = os.pipe()
    app = s.start(stdin=read_end)
    os.close(read_end)
    os.write(write_end, lines(1, 10))
    s.wait_window(app, TITLE)
    [spool] = spools()
    app.send_signal(signal.SIGKILL)
    app.wait()
    # The copier ends with its window.
    writer_sees_the_reader_gone(s, write_end)
    os.close(write_end)
    assert spools() == [spool]
    # Any start by the user clears what windows that are gone left.
    other = s.start()
    win = s.wait_window(other, "Zabo - zabo")
    assert spools() == []
    s.key(win, "alt+f", "x")
    assert s.wait_exit(other) == 0


@harness.case
def starts_without_a_pipe_do_not_wait_for_input(s):
    # The desktop's /dev/null and a terminal: an empty window at once.
    controller, terminal = pty.openpty()
    for what, stdin in (("/dev/null", subprocess.DEVNULL), ("a terminal", terminal)):
        app = s.start(stdin=stdin)
        win = s.wait_window(app, "Zabo - zabo")
        assert spools() == [], what
        s.key(win, "ctrl+w")
        assert s.wait_exit(app) == 0, what
    os.close(terminal)
    os.close(controller)

    # A file named on the command line is opened; the pipe is left unread.
    log = s.write("named.log", b"named\n")
    read_end, write_end = os.pipe()
    os.write(write_end, b"not for zabo\n")
    app = s.start(log, stdin=read_end)
    win = s.wait_window(app, "named.log - zabo")
    assert spools() == []
    s.key(win, "ctrl+w")
    assert s.wait_exit(app) == 0
    os.close(write_end)
    assert os.read(read_end, 100) == b"not for zabo\n"
    os.close(read_end)


if __name__ == "__main__":
    harness.main()
