#!/usr/bin/env python3
"""The application shell end to end: the command line, the window title,
exit all across instances with their own window positions, Ctrl+W closing
one window, and a server start that leaves the instance counter alone."""

import os
import subprocess

import harness


@harness.case
def help_and_version(s):
    for arg, expected in (("--help", "Usage: zabo [--tail] [FILE]"), ("--version", "zabo 1.1")):
        # Answered without a display.
        env = dict(os.environ)
        env.pop("DISPLAY")
        out = subprocess.run([s.zabo, arg], capture_output=True, text=True, env=env, timeout=harness.LIMIT)
        assert out.returncode == 0, (arg, out.returncode, out.stderr)
        assert out.stdout.startswith(expected), (arg, out.stdout)
    bad = subprocess.run([s.zabo, "--no-such-option"], capture_output=True, text=True, timeout=harness.LIMIT)
    assert bad.returncode != 0 and "unknown option" in bad.stderr, (bad.returncode, bad.stderr)


@harness.case
def title_names_the_file(s):
    log = s.write("server log.txt", b"first\r\nsecond\r\n")
    app = s.start(log)
    win = s.wait_window(app, "server log.txt - zabo")
    assert s.title(win) == "server log.txt - zabo"
    s.key(win, "ctrl+End", "shift+Up", "ctrl+c")
    s.wait_until(lambda: s.clipboard() == b"second\n" or s.clipboard() == b"second\r\n", "the copied line")
    # Every start renews the activation file with this program.
    service = os.path.join(os.environ["XDG_DATA_HOME"], "dbus-1/services/Zabo.Server.service")
    with open(service) as f:
        assert "Exec=%s -Automation" % s.zabo in f.read()
    s.key(win, "alt+f", "x")
    assert s.wait_exit(app) == 0
    settings = s.settings()
    assert settings["Instance"]["Count"] == "0", settings
    assert settings["Recent%20File%20List"]["File1"] == log, settings


@harness.case
def exit_all_closes_every_instance(s):
    stored = ["10 20 500 400", "30 40 520 410", "50 60 540 420"]
    s.write_settings({"WindowPos": {"Instance%d" % n: pos for n, pos in enumerate(stored)}})
    apps, wins = [], []
    for n, pos in enumerate(stored):
        apps.append(s.start())
        wins.append(s.wait_window(apps[-1], "Zabo - zabo"))
        # Each instance takes the next number and opens where that number was.
        assert s.geometry(wins[-1]) == tuple(int(v) for v in pos.split()), (n, s.geometry(wins[-1]))
    settings = s.settings()
    assert settings["Instance"]["Count"] == "3", settings
    # Forget the stored positions: what is there after exit all, each wrote itself.
    del settings["WindowPos"]
    s.write_settings(settings)

    s.key(wins[1], "alt+x")
    for app in apps:
        assert s.wait_exit(app) == 0
    settings = s.settings()
    assert settings["Instance"]["Count"] == "0", settings
    assert settings["WindowPos"] == dict({"Instance%d" % n: pos for n, pos in enumerate(stored)}, Forget="0"), \
        settings["WindowPos"]


@harness.case
def ctrl_w_closes_only_its_window(s):
    log = s.write("kept.log", b"first\r\nsecond\r\n")
    closing, kept = s.start(), s.start(log)
    closing_win = s.wait_window(closing, "Zabo - zabo")
    kept_win = s.wait_window(kept, "kept.log - zabo")
    s.key(closing_win, "ctrl+w")
    assert s.wait_exit(closing) == 0
    # The other window still answers keys, after anything the first sent it.
    s.key(kept_win, "ctrl+End", "shift+Up", "ctrl+c")
    s.wait_until(lambda: s.clipboard() == b"second\r\n", "a copy in the window left open")
    assert kept.poll() is None and s.windows(kept, "kept.log - zabo")
    s.key(kept_win, "ctrl+w")
    assert s.wait_exit(kept) == 0
    assert s.settings()["Instance"]["Count"] == "0", s.settings()


@harness.case
def server_start_changes_no_counter(s):
    s.write_settings({"Instance": {"Count": "5"},
                      "WindowPos": {"Forget": "0", "Instance5": "7 7 300 300"},
                      "Option": {"Beep": "1"}})
    server = s.start("-Automation")
    win = s.wait_window(server, "Zabo - zabo")
    assert s.geometry(win) != (7, 7, 300, 300)
    # Exit all from outside: a window id no instance has.
    s.gdbus("emit", "--session", "--object-path", "/Zabo/Instances", "--signal",
            "Zabo.Instances.TerminateAll", "uint64 0")
    assert s.wait_exit(server) == 0
    settings = s.settings()
    assert settings["Instance"] == {"Count": "5"}, settings
    assert settings["WindowPos"] == {"Forget": "0", "Instance5": "7 7 300 300"}, settings
    assert settings["Option"]["Beep"] == "1", settings


if __name__ == "__main__":
    harness.main()
