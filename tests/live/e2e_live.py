#!/usr/bin/env python3
"""The live log end to end: zabo-tail saving its input and showing the file in
a zabo window of its own that follows it, and telling what it could not write
or that no window could be shown;
the auto-scroll key of a client's instance as the client sees it; the hidden
test-append key."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import harness  # noqa: E402


# A client that keeps its connection: one command a line on stdin, one answer
# a line on stdout.
CLIENT = r"""
import dbus, sys
zabo = dbus.SessionBus().get_object('Zabo.Server', '/Zabo/Server')
server = dbus.Interface(zabo, 'Zabo.Server')
props = dbus.Interface(zabo, 'org.freedesktop.DBus.Properties')
for line in sys.stdin:
    verb, _, arg = line.rstrip('\n').partition(' ')
    if verb == 'get':
        print(bool(props.Get('Zabo.Server', arg)), flush=True)
    elif verb == 'open':
        print(bool(server.Open(arg)), flush=True)
"""


def prepare_activation(s, zabo_ran=True):
    # As a desktop session does: programs the bus starts find the display.
    s.gdbus("call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
            "--method", "org.freedesktop.DBus.UpdateActivationEnvironment",
            "{'DISPLAY': '%s'}" % os.environ["DISPLAY"])
    if not zabo_ran:
        return
    # zabo has run once on this desktop: its start wrote the activation file.
    service = os.path.join(os.environ["XDG_DATA_HOME"], "dbus-1/services/Zabo.Server.service")
    first = s.start()
    s.wait_until(lambda: os.path.exists(service), "the activation file")
    first.terminate()
    s.wait_exit(first)


@harness.case
def zabo_tail_saves_its_input_and_follows_it(s):
    # A fresh desktop: no activation file, nothing installed; the zabo beside zabo-tail shows the file.
    tail = subprocess.run("seq 1 200000 | %s f" % os.environ["ZABO_TAIL"], shell=True, cwd=s.dir,
                          capture_output=True, timeout=harness.LIMIT)
    assert tail.returncode == 0, tail.stderr
    expected = b"".join(b"%d\n" % i for i in range(1, 200001))
    assert open(s.path("f"), "rb").read() == expected
    # zabo-tail has ended with its input; the window stays, following the end.
    win = s.wait_window(None, "f - zabo")
    time.sleep(1)  # zabo may have opened the file before the last of it came, and looks again 50 ms after it
    s.key(win, "shift+Up", "ctrl+c")
    s.wait_until(lambda: s.clipboard() in (b"200000\r\n", b"200000\n"), "line 199999 at the bottom")
    # Another program adds to the file: the window follows.
    with open(s.path("f"), "ab") as f:
        f.write(b"tail 1\ntail 2\n")
    time.sleep(1)  # the follow's look comes within milliseconds
    # The caret has come down to the added lines: on the last one, or the end after it.
    s.key(win, "shift+Up", "ctrl+c")
    s.wait_until(lambda: s.clipboard() in (b"tail 1\n", b"tail 2\n"), "the added lines followed")
    s.key(win, "alt+f", "x")


@harness.case
def zabo_tail_tells_what_it_could_not_write(s):
    # A file size limit stands in for a full disk: writes past 100 KiB fail,
    # and neither zabo-tail nor the program before it is killed for it.
    cmd = "ulimit -f 100; seq 1 200000 | %s f; echo status ${PIPESTATUS[@]}" % os.environ["ZABO_TAIL"]
    tail = subprocess.run(["bash", "-c", cmd], cwd=s.dir, capture_output=True, timeout=harness.LIMIT)
    expected = b"".join(b"%d\n" % i for i in range(1, 200001))
    saved = open(s.path("f"), "rb").read()
    assert tail.stdout == b"status 0 1\n", tail
    assert len(saved) == 102400 and expected.startswith(saved), len(saved)
    assert b"%d bytes of the input were not written to f" % (len(expected) - len(saved)) in tail.stderr, tail.stderr


@harness.case
def zabo_tail_without_a_window_saves_its_input_and_says_so(s):
    no_display = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    cases = [
        ("no display at all", no_display, b"there is no display"),
        ("a display zabo cannot reach", dict(no_display, DISPLAY=":4242"), b"zabo ended before it showed one"),
    ]
    for what, env, why in cases:
        name = what.replace(" ", "-") + ".log"
        tail = subprocess.run("seq 1 1000 | %s %s" % (os.environ["ZABO_TAIL"], name), shell=True, cwd=s.dir,
                              env=env, capture_output=True, timeout=harness.LIMIT)
        assert tail.returncode == 1, (what, tail)
        assert b"no window could be shown: " + why in tail.stderr, (what, tail.stderr)
        assert open(s.path(name), "rb").read() == b"".join(b"%d\n" % i for i in range(1, 1001)), what


@harness.case
def auto_scroll_key_in_a_client_instance(s):
    prepare_activation(s)
    client = subprocess.Popen(["/usr/bin/python3", "-c", CLIENT], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              text=True, cwd=s.dir)

    def ask(command):
        client.stdin.write(command + "\n")
        client.stdin.flush()
        return client.stdout.readline().strip()

    try:
        assert ask("open " + s.path("live.log")) == "True"
        win = s.wait_window(None, "live.log - zabo")
        assert ask("get bAutoScroll") == "True"
        s.key(win, "ctrl+s")
        s.wait_until(lambda: ask("get bAutoScroll") == "False", "auto-scroll off")
        s.key(win, "ctrl+s")
        s.wait_until(lambda: ask("get bAutoScroll") == "True", "auto-scroll on again")
    finally:
        client.stdin.close()
        client.wait(timeout=harness.LIMIT)
    # The client has gone: so has its window.
    s.wait_until(lambda: not s.windows(None, "live.log - zabo"), "the window to close")


@harness.case
def test_append_key_writes_eighty_lines_each_time(s):
    # A foo.txt the user has keeps its lines: the key's go after them.
    kept = b"the user's line\r\n"
    s.write("foo.txt", kept)
    app = s.start()
    win = s.wait_window(app, "Zabo - zabo")
    lines = b"".join(b"%daaaaaaa\r\n" % i for i in range(80))
    s.key(win, "ctrl+alt+shift+t")
    win = s.wait_window(app, "foo.txt - zabo")
    s.wait_until(lambda: open(s.path("foo.txt"), "rb").read() == kept + lines, "80 lines in foo.txt")
    s.key(win, "ctrl+alt+shift+t")
    s.wait_until(lambda: open(s.path("foo.txt"), "rb").read() == kept + lines + lines, "80 more")
    s.key(win, "ctrl+End", "shift+Up", "ctrl+c")
    s.wait_until(lambda: s.clipboard() in (b"79aaaaaaa\r\n", b"79aaaaaaa\n"), "the last line shown")
    # foo.txt is followed: the key turns auto-scroll off, and the setting keeps it.
    s.key(win, "ctrl+s", "alt+f", "x")
    assert s.wait_exit(app) == 0
    assert s.settings()["Option"]["AutoScroll"] == "0", s.settings()


if __name__ == "__main__":
    harness.main()
