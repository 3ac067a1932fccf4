#!/usr/bin/env python3
"""The live log end to end: zabo-tail's input shown in a new zabo window and
read back through the clipboard, the command waiting until the window is
closed; the auto-scroll key of a client's instance as the client sees it; the
hidden test-append key."""

import os
import subprocess
import sys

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
def zabo_tail_shows_its_input(s):
    # zabo never ran on this desktop: zabo-tail leads the bus to the zabo beside it.
    prepare_activation(s, zabo_ran=False)
    tail = subprocess.Popen([os.environ["ZABO_TAIL"], "f.log"], stdin=subprocess.PIPE, cwd=s.dir)
    try:
        tail.stdin.write(b"a\nb\n")
        tail.stdin.close()
        win = s.wait_window(None, "f.log - zabo")
        s.wait_until(lambda: open(s.path("f.log"), "rb").read() == b"a\r\nb\r\n", "the file")
        s.key(win, "ctrl+End", "shift+ctrl+Home", "ctrl+c")
        s.wait_until(lambda: s.clipboard() == b"a\r\nb\r\n", "the copied text")
        assert tail.poll() is None, "zabo-tail left while its window was open"
        s.key(win, "alt+f", "x")
        assert tail.wait(timeout=harness.LIMIT) == 0
    finally:
        if tail.poll() is None:
            tail.kill()
            tail.wait()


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
    app = s.start()
    win = s.wait_window(app, "Zabo - zabo")
    lines = b"".join(b"%daaaaaaa\r\n" % i for i in range(80))
    s.key(win, "ctrl+alt+shift+t")
    win = s.wait_window(app, "foo.txt - zabo")
    s.wait_until(lambda: open(s.path("foo.txt"), "rb").read() == lines, "80 lines in foo.txt")
    s.key(win, "ctrl+alt+shift+t")
    s.wait_until(lambda: open(s.path("foo.txt"), "rb").read() == lines + lines, "80 more")
    s.key(win, "ctrl+End", "shift+Up", "ctrl+c")
    s.wait_until(lambda: s.clipboard() in (b"79aaaaaaa\r\n", b"79aaaaaaa\n"), "the last line shown")
    # Auto-scroll is a client's instance's option: here the key changes nothing.
    s.key(win, "ctrl+s", "alt+f", "x")
    assert s.wait_exit(app) == 0
    assert s.settings()["Option"]["AutoScroll"] == "1", s.settings()


if __name__ == "__main__":
    harness.main()
