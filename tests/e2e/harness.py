"""End-to-end harness: the real zabo binary on a private X server and a private
session bus, driven by xdotool and read back through window titles, the
clipboard, the settings file and the files on disk.

Writing a test script (see test_shell.py):

    import harness

    @harness.case
    def title_names_the_file(s):            # s is a harness.Session
        log = s.write("x.log", b"one\\r\\ntwo\\r\\n")
        app = s.start(log)
        win = s.wait_window(app, "x.log - zabo")
        s.key(win, "ctrl+End", "shift+Home", "ctrl+c")
        assert s.clipboard() == b"two"

    if __name__ == "__main__":
        harness.main()

Registering it: in tests/e2e/CMakeLists.txt,
    zabo_e2e(test_shell.py title_names_the_file other_case ...)
adds one ctest per case, labelled e2e.

Running one case by hand:
    python3 tests/e2e/test_shell.py --zabo build/app/zabo title_names_the_file
(ZABO_E2E_KEEP=1 keeps the run's folder, with the programs' output and a
screenshot of a failure, and prints where it is.)

Every run gets a temporary folder with its own XDG_CONFIG_HOME, XDG_DATA_HOME,
XDG_STATE_HOME, XDG_CACHE_HOME and XDG_RUNTIME_DIR, runs inside its own dbus-run-session, and
starts Xvfb on a display number that is free (Xvfb picks it: -displayfd).
Nothing waits a fixed time: every wait polls for its condition and gives up
after a generous limit, so a hang shows as a failure, not as a slow test.

Session, the object a case receives:
    dir                       the run's folder; path(name) a file in it
    write(name, data)         writes bytes (or text) there; returns the path
    start(*args, env=None, stdin=DEVNULL)
                              starts zabo with args, standard input /dev/null
                              as from the desktop unless given (PIPE, a
                              descriptor, a file); returns an App (a Popen)
    wait_window(app, title)   waits for a mapped window of app whose whole
                              title is title; returns its id
    windows(app=None, title)  the ids of such windows now
    key(win, *keys)           focuses win, then sends xdotool key names
    type(win, text)           focuses win, then types text
    title(win), geometry(win) the window's name; (x, y, width, height)
    clipboard()               the CLIPBOARD selection as bytes
    set_clipboard(data)       makes data (bytes) the CLIPBOARD selection
    settings()                zabo.ini as {section: {key: value}}
    write_settings(dict)      writes zabo.ini before a start
    wait_exit(app)            waits for the process; returns its exit code
    wait_until(cond, what)    polls cond() until true
    gdbus(*args)              runs gdbus on the session bus; returns stdout
    screenshot(path)          the whole screen as PNG
"""

import configparser
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

_CASES = {}
LIMIT = 30.0  # seconds any single wait may take before the case fails


def case(fn):
    """Registers fn(session) as a case under its own name."""
    _CASES[fn.__name__] = fn
    return fn


class App(subprocess.Popen):
    """A started zabo; stdout and stderr go to files in the run's folder."""


class Session:
    def __init__(self, root, zabo):
        self.dir = root
        self.zabo = zabo
        self.apps = []

    # files --------------------------------------------------------------
    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        if isinstance(data, str):
            data = data.encode()
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def settings_path(self):
        return os.path.join(os.environ["XDG_CONFIG_HOME"], "VelmorCorp", "zabo.ini")

    def settings(self):
        parser = configparser.RawConfigParser(strict=False, interpolation=None)
        parser.optionxform = str
        parser.read(self.settings_path(), encoding="utf-8")
        result = {}
        for section in parser.sections():
            result[section] = {k: _unquote(v) for k, v in parser.items(section)}
        return result

    def write_settings(self, sections):
        os.makedirs(os.path.dirname(self.settings_path()), exist_ok=True)
        with open(self.settings_path(), "w", encoding="utf-8") as f:
            for section, values in sections.items():
                f.write("[%s]\n" % section)
                for key, value in values.items():
                    f.write("%s=%s\n" % (key, value))
                f.write("\n")

    # programs -----------------------------------------------------------
    def start(self, *args, env=None, stdin=subprocess.DEVNULL):
        n = len(self.apps)
        out = open(self.path("zabo-%d.out" % n), "wb")
        full_env = dict(os.environ)
        full_env.update(env or {})
        app = App([self.zabo, *args], stdin=stdin, stdout=out, stderr=subprocess.STDOUT, cwd=self.dir, env=full_env)
        out.close()
        self.apps.append(app)
        return app

    def wait_exit(self, app, limit=LIMIT):
        return app.wait(timeout=limit)

    def wait_until(self, cond, what, limit=LIMIT):
        deadline = time.monotonic() + limit
        while True:
            value = cond()
            if value:
                return value
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for " + what)
            time.sleep(0.05)

    def gdbus(self, *args):
        return subprocess.run(["gdbus", *args], check=True, capture_output=True, text=True,
                              timeout=LIMIT).stdout

    # windows ------------------------------------------------------------
    def _xdotool(self, *args, check=True):
        result = subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=LIMIT)
        if check and result.returncode != 0:
            raise AssertionError("xdotool %s failed: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout

    def windows(self, app=None, title=".*"):
        args = ["search", "--all", "--onlyvisible"]
        if app is not None:
            args += ["--pid", str(app.pid)]
        args += ["--name", "^%s$" % (title if title == ".*" else re.escape(title))]
        return [int(w) for w in self._xdotool(*args, check=False).split()]

    def wait_window(self, app, title, limit=LIMIT):
        def found():
            if app is not None and app.poll() is not None:
                raise AssertionError("zabo ended (%s) before its window %r showed" % (app.returncode, title))
            wins = self.windows(app, title)
            return wins[0] if wins else None
        return self.wait_until(found, "window %r" % title, limit)

    def title(self, win):
        return self._xdotool("getwindowname", str(win)).rstrip("\n")

    def geometry(self, win):
        out = self._xdotool("getwindowgeometry", "--shell", str(win))
        values = dict(line.split("=", 1) for line in out.split())
        return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    def focus(self, win):
        self._xdotool("windowfocus", "--sync", str(win))

    def key(self, win, *keys):
        self.focus(win)
        self._xdotool("key", "--clearmodifiers", *keys)

    def type(self, win, text):
        self.focus(win)
        self._xdotool("type", "--clearmodifiers", text)

    def clipboard(self):
        return subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                              timeout=LIMIT).stdout

    def set_clipboard(self, data):
        # xclip stays behind to serve the selection until another owner takes it.
        subprocess.run(["xclip", "-i", "-selection", "clipboard"], input=data, check=True, timeout=LIMIT)

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], check=True, timeout=LIMIT)

    def close(self):
        for app in self.apps:
            if app.poll() is None:
                app.kill()
                app.wait()


def _unquote(value):
    if len(value) >= 2 and value[0] == value[-1] == '"':
        return value[1:-1]
    return value


def _start_xvfb():
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp", "-noreset"],
                            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as f:
        display = f.readline().strip()
    if not display:
        xvfb.kill()
        raise RuntimeError("Xvfb did not start")
    return xvfb, ":" + display


def _run_inside(name, zabo, root):
    xvfb, display = _start_xvfb()
    os.environ["DISPLAY"] = display
    os.environ.pop("WAYLAND_DISPLAY", None)
    os.environ.pop("QT_QPA_PLATFORM", None)
    session = Session(root, zabo)
    try:
        _CASES[name](session)
        return 0
    except Exception:
        traceback.print_exc()
        try:
            session.screenshot(os.path.join(root, "failure.png"))
        except Exception:
            pass
        for out in sorted(f for f in os.listdir(root) if f.endswith(".out")):
            with open(os.path.join(root, out), "rb") as f:
                sys.stderr.write("--- %s ---\n%s\n" % (out, f.read().decode(errors="replace")))
        return 1
    finally:
        session.close()
        xvfb.terminate()
        xvfb.wait()


def main():
    args = sys.argv[1:]
    if len(args) != 3 or args[0] != "--zabo" or args[2] not in _CASES:
        sys.exit("usage: %s --zabo PATH CASE\ncases: %s" % (sys.argv[0], " ".join(sorted(_CASES))))
    zabo, name = os.path.abspath(args[1]), args[2]
    root = os.environ.get("ZABO_E2E_ROOT")
    if root:
        sys.exit(_run_inside(name, zabo, root))
    # Outside: a folder of our own, then the case again inside a private bus.
    root = tempfile.mkdtemp(prefix="zabo-e2e-")
    env = dict(os.environ, ZABO_E2E_ROOT=root)
    for var, sub in (("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"), ("XDG_STATE_HOME", "state"),
                     ("XDG_CACHE_HOME", "cache"), ("XDG_RUNTIME_DIR", "runtime")):
        env[var] = os.path.join(root, sub)
        os.makedirs(env[var], mode=0o700)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    # Programs the bus starts inherit its environment: no offscreen platform there.
    env.pop("QT_QPA_PLATFORM", None)
    env.pop("WAYLAND_DISPLAY", None)
    rc = subprocess.call(["dbus-run-session", "--", sys.executable, os.path.abspath(sys.argv[0]), *args],
                         env=env)
    if os.environ.get("ZABO_E2E_KEEP"):
        print("kept", root)
    else:
        shutil.rmtree(root, ignore_errors=True)
    sys.exit(rc)
