"""Runs the real program in a real window: Xvfb, WebKitWebDriver, xdotool.

Every test process needs a session bus of its own, or GTK starts bus and
accessibility daemons that outlive the test. CTest starts each test as
`dbus-run-session -- /usr/bin/python3 tests/e2e/<test>.py`. A test started by
hand calls require_private_bus() first, which re-executes it that same way when
its parent is not dbus-run-session.

The driver starts the program itself, so the harness hands it record_exit.sh
as the binary: the wrapper runs ZT_E2E_PROGRAM, sends its output to
ZT_E2E_PROGRAM_LOG and writes its exit status to ZT_E2E_STATUS_FILE. The
variables are set in the driver's environment, which the program inherits.

Standard library only.
"""

import base64
import ctypes
import ctypes.util
import json
import os
import pathlib
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.request

HERE = pathlib.Path(__file__).resolve().parent
RECORD_EXIT = HERE / "record_exit.sh"


class HarnessError(Exception):
    pass


def require_private_bus():
    parent = pathlib.Path(f"/proc/{os.getppid()}/cmdline").read_bytes().split(b"\0")[0]
    if os.path.basename(parent) == b"dbus-run-session":
        return
    sys.stdout.flush()
    os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable, *sys.orig_argv[1:]])


def required_env(name):
    value = os.environ.get(name)
    if not value:
        raise HarnessError(f"set {name} to the program to test (CTest does this)")
    if not os.access(value, os.X_OK):
        raise HarnessError(f"{name}={value} is not an executable file")
    return value


def wait_until(condition, timeout, what):
    """Polls `condition` until it is true. A page that is changing may refuse a
    script for a moment; that counts as not yet, and the last refusal is told
    if the time runs out."""
    deadline = time.monotonic() + timeout
    refused = None
    while True:
        try:
            result = condition()
        except WebDriverError as error:
            result, refused = None, error
        if result:
            return result
        if time.monotonic() > deadline:
            note = f" (last refusal: {refused})" if refused else ""
            raise HarnessError(f"timed out after {timeout} s waiting for {what}{note}")
        time.sleep(0.05)


def _stop_group(process, grace=5):
    """Ends a process started in a session of its own, with all it started."""
    if process is None:
        return
    try:
        os.killpg(process.pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    try:
        process.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        pass
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.wait()


def _tail(path, lines=40):
    try:
        text = pathlib.Path(path).read_text(errors="replace")
    except OSError:
        text = ""
    return "\n".join(text.splitlines()[-lines:]) or "(nothing)"


class VirtualDisplay:
    """An Xvfb server on a display number of its own (from :140 up; :99 belongs to others)."""

    FIRST_NUMBER = 140
    LAST_NUMBER = 199

    def __init__(self, size="1280x800x24"):
        self.size = size
        self.number = None
        self.process = None
        self._log = tempfile.NamedTemporaryFile(prefix="zt-e2e-xvfb-", suffix=".log", delete=False)

    @property
    def name(self):
        return f":{self.number}"

    def start(self):
        for number in range(self.FIRST_NUMBER, self.LAST_NUMBER + 1):
            if self._taken(number):
                continue
            process = subprocess.Popen(
                ["Xvfb", f":{number}", "-screen", "0", self.size, "-nolisten", "tcp"],
                stdin=subprocess.DEVNULL, stdout=self._log, stderr=subprocess.STDOUT, start_new_session=True)
            if self._wait_ready(process, number):
                self.number, self.process = number, process
                return self
            # Another run took the number between our look and Xvfb's lock.
            _stop_group(process)
        raise HarnessError(f"no free display between :{self.FIRST_NUMBER} and :{self.LAST_NUMBER}; "
                           f"Xvfb said:\n{_tail(self._log.name)}")

    def stop(self):
        _stop_group(self.process)
        self.process = None
        self._log.close()
        os.unlink(self._log.name)

    def __enter__(self):
        return self.start()

    def __exit__(self, *_):
        self.stop()

    @staticmethod
    def _taken(number):
        return os.path.exists(f"/tmp/.X{number}-lock") or os.path.exists(f"/tmp/.X11-unix/X{number}")

    @staticmethod
    def _wait_ready(process, number, timeout=15):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if process.poll() is not None:
                return False
            if VirtualDisplay._lock_owner(number) == process.pid and VirtualDisplay._accepts(number):
                return True
            time.sleep(0.05)
        return False

    @staticmethod
    def _lock_owner(number):
        try:
            return int(pathlib.Path(f"/tmp/.X{number}-lock").read_text().strip())
        except (OSError, ValueError):
            return None

    @staticmethod
    def _accepts(number):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as connection:
            try:
                connection.connect(f"/tmp/.X11-unix/X{number}")
                return True
            except OSError:
                return False


class WebDriverError(HarnessError):
    pass


class Driver:
    """WebKitWebDriver on a free local port, showing its windows on `display`."""

    def __init__(self, display, program=None, env=None):
        self.display = display
        self.program = program
        self.extra_env = dict(env or {})
        self.process = None
        self.port = None
        self._dir = pathlib.Path(tempfile.mkdtemp(prefix="zt-e2e-driver-"))
        self.status_file = self._dir / "exit-status"
        self.log_file = self._dir / "driver.log"
        self.program_log_file = self._dir / "program.log"
        # The program keeps one instance per runtime folder: runs in parallel need one each.
        self.runtime_dir = self._dir / "runtime"
        self.runtime_dir.mkdir(mode=0o700)

    def start(self, timeout=20):
        env = dict(os.environ, DISPLAY=self.display.name, ZT_E2E_STATUS_FILE=str(self.status_file),
                   ZT_E2E_PROGRAM_LOG=str(self.program_log_file),
                   # Each run gets storage of its own: no page data survives it or leaks between runs.
                   XDG_DATA_HOME=str(self._dir / "data"), XDG_CACHE_HOME=str(self._dir / "cache"),
                   XDG_CONFIG_HOME=str(self._dir / "config"), XDG_RUNTIME_DIR=str(self.runtime_dir),
                   **self.extra_env)
        if self.program is not None:
            env["ZT_E2E_PROGRAM"] = str(self.program)
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            self.port = probe.getsockname()[1]
        with open(self.log_file, "wb") as log:
            self.process = subprocess.Popen(
                ["WebKitWebDriver", f"--port={self.port}", "--host=127.0.0.1"],
                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, env=env, start_new_session=True)

        def ready():
            if self.process.poll() is not None:
                raise HarnessError(f"WebKitWebDriver ended with {self.process.returncode}:\n{self.log()}")
            try:
                return self.request("GET", "/status", timeout=2).get("ready")
            except (OSError, HarnessError):
                return False

        wait_until(ready, timeout, "WebKitWebDriver to report ready")
        return self

    def stop(self):
        _stop_group(self.process)
        self.process = None
        shutil.rmtree(self._dir, ignore_errors=True)

    def __enter__(self):
        return self.start()

    def __exit__(self, *_):
        self.stop()

    def log(self):
        return _tail(self.log_file)

    def request(self, method, path, body=None, timeout=30):
        """Sends one W3C WebDriver command and returns its "value"."""
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data, method=method,
                                         headers={"Content-Type": "application/json; charset=utf-8"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as response:
                return json.loads(response.read())["value"]
        except urllib.error.HTTPError as error:
            answer = error.read().decode(errors="replace")
            try:
                value = json.loads(answer)["value"]
                answer = f"{value.get('error')}: {value.get('message')}"
            except (ValueError, KeyError, AttributeError):
                pass
            raise WebDriverError(f"{method} {path} answered {error.code}: {answer}") from None
        except (urllib.error.URLError, TimeoutError, socket.timeout) as error:
            raise WebDriverError(f"{method} {path} got no answer: {error}") from None

    def new_session(self, binary, args=(), timeout=60):
        capabilities = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": str(binary), "args": list(args)}}}}
        outcome = {}

        def create():
            try:
                outcome["value"] = self.request("POST", "/session", capabilities, timeout=timeout)
            except WebDriverError as error:
                outcome["error"] = error

        # The driver keeps waiting for a program that has died, so watch for that too.
        worker = threading.Thread(target=create, daemon=True)
        worker.start()
        while worker.is_alive() and self.exit_status() is None:
            worker.join(0.1)
        if worker.is_alive():
            outcome["error"] = WebDriverError("the program ended before the driver could take it over")
        if "error" in outcome:
            raise WebDriverError(f"{outcome['error']}\n{self.exit_note()}driver log:\n{self.log()}")
        return Session(self, outcome["value"]["sessionId"])

    def start_program(self, args=()):
        """Starts the program under test through record_exit.sh; see wait_for_exit_status()."""
        if self.program is None:
            raise HarnessError("this driver has no program to start")
        if not os.access(RECORD_EXIT, os.X_OK):
            raise HarnessError(f"{RECORD_EXIT} must be executable")
        self.status_file.unlink(missing_ok=True)
        return self.new_session(RECORD_EXIT, args)

    def exit_status(self):
        """The recorded exit status of the last started program, or None while it runs."""
        try:
            text = self.status_file.read_text()
        except FileNotFoundError:
            return None
        return int(text)

    def wait_for_exit_status(self, timeout=20):
        wait_until(lambda: self.exit_status() is not None, timeout, "the program to end")
        return self.exit_status()

    def exit_note(self):
        status = self.exit_status()
        if status is None:
            return ""
        return f"the program has ended with status {status}; its output:\n{_tail(self.program_log_file)}\n"


class Session:
    def __init__(self, driver, session_id):
        self.driver = driver
        self.id = session_id
        self.open = True

    def _call(self, method, command, body=None, timeout=30):
        try:
            return self.driver.request(method, f"/session/{self.id}{command}", body, timeout=timeout)
        except WebDriverError as error:
            raise WebDriverError(f"{error}\n{self.driver.exit_note()}".rstrip()) from None

    def execute(self, script, *args):
        """Runs `script` as a function body in the page; returns what it returns."""
        return self._call("POST", "/execute/sync", {"script": script, "args": list(args)})

    def wait_for(self, script, what, expected=True, timeout=15):
        """Runs `script` until it returns `expected`; fails naming `what` otherwise."""
        seen = []

        def check():
            seen[:] = [self.execute(script)]
            return seen[0] == expected

        try:
            wait_until(check, timeout, what)
        except HarnessError as error:
            raise HarnessError(f"{error} (last seen: {seen[0] if seen else 'nothing'!r})") from None
        return seen[0]

    def execute_async(self, script, *args):
        """Runs `script` in the page; it finishes by calling arguments[arguments.length - 1](value)."""
        return self._call("POST", "/execute/async", {"script": script, "args": list(args)})

    def title(self):
        return self._call("GET", "/title")

    def switch_to_frame(self, index):
        """Index into the current page's frames, or None for the top frame."""
        self._call("POST", "/frame", {"id": index})

    def add_frame(self, frame_id, src, timeout=10):
        """Appends an iframe with `src` to the page and waits until it has loaded."""
        self.execute("""
            const [id, src] = arguments;
            const frame = document.createElement("iframe");
            frame.id = id;
            frame.src = src;
            frame.onload = () => { frame.dataset.loaded = "yes"; };
            document.body.appendChild(frame);
            return null;""", frame_id, src)
        wait_until(lambda: self.execute("return document.getElementById(arguments[0]).dataset.loaded === 'yes'",
                                        frame_id), timeout, f"the frame {src} to load")

    def navigate(self, url):
        self._call("POST", "/url", {"url": url})

    def url(self):
        return self._call("GET", "/url")

    def screenshot(self):
        """The web view's content as PNG bytes."""
        return base64.b64decode(self._call("GET", "/screenshot"))

    def delete(self):
        self.open = False
        return self._call("DELETE", "")


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise HarnessError("not a PNG image")
    return int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big")


class _ClientMessage(ctypes.Structure):
    """Xlib's XClientMessageEvent, padded to the size of an XEvent."""
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]


class X11:
    """Looks at windows the way the window system sees them."""

    def __init__(self, display):
        self.env = dict(os.environ, DISPLAY=display.name)

    def _run(self, *command, check=True):
        result = subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=30)
        if check and result.returncode != 0:
            raise HarnessError(f"{' '.join(command)} ended with {result.returncode}: {result.stderr.strip()}")
        return result

    def windows_titled(self, title, visible_only=True):
        """Ids of the windows whose title is exactly `title`."""
        pattern = "^" + re.sub(r"([.\[\]{}()\\*+?^$|])", r"\\\1", title) + "$"
        command = ["xdotool", "search"] + (["--onlyvisible"] if visible_only else []) + ["--name", pattern]
        found = self._run(*command, check=False)  # xdotool ends with 1 when nothing matches
        ids = [int(line) for line in found.stdout.split()]
        return [w for w in ids if self._run("xdotool", "getwindowname", str(w)).stdout.rstrip("\n") == title]

    def wait_for_window(self, title, timeout=20):
        """The one visible window titled `title`, once it is there."""
        windows = wait_until(lambda: self.windows_titled(title), timeout, f"a window titled {title!r}")
        if len(windows) != 1:
            raise HarnessError(f"expected one window titled {title!r}, found {len(windows)}")
        return windows[0]

    def geometry(self, window):
        out = self._run("xdotool", "getwindowgeometry", "--shell", str(window)).stdout
        fields = dict(line.split("=", 1) for line in out.split())
        return {key.lower(): int(fields[key]) for key in ("X", "Y", "WIDTH", "HEIGHT")}

    def wait_for_geometry(self, window, timeout=10, **expected):
        """The geometry once its fields named in `expected` (x, y, width, height) have those values."""
        seen = {}

        def check():
            seen.update(self.geometry(window))
            return all(seen[key] == value for key, value in expected.items())

        try:
            wait_until(check, timeout, f"the window geometry {expected}")
        except HarnessError as error:
            raise HarnessError(f"{error} (last seen: {seen})") from None
        return dict(seen)

    def _property(self, window, name):
        out = self._run("xprop", "-id", str(window), name).stdout
        # Present it reads "NAME(TYPE) ..."; absent "NAME:  not found." or "no such atom".
        return out if out.startswith(name + "(") else None

    def is_decorated(self, window):
        # Motif hints: flags, functions, decorations, ...; bit 2 of the flags says decorations is set.
        hints = self._property(window, "_MOTIF_WM_HINTS")
        if hints is None:
            return True
        fields = [int(v, 16) for v in hints.split("=", 1)[1].split(",")]
        return not (fields[0] & 0x2) or fields[2] != 0

    def size_hints(self, window):
        """The minimum and maximum size the program asks for, as (width, height) or None."""
        hints = self._property(window, "WM_NORMAL_HINTS") or ""
        sizes = {}
        for kind in ("minimum", "maximum"):
            match = re.search(rf"{kind} size: (\d+) by (\d+)", hints)
            sizes[kind] = (int(match[1]), int(match[2])) if match else None
        return sizes

    def is_resizable(self, window):
        sizes = self.size_hints(window)
        return sizes["minimum"] is None or sizes["minimum"] != sizes["maximum"]

    def request_close(self, window):
        """Asks the window to close the way a window manager does (WM_DELETE_WINDOW)."""
        xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        xlib.XOpenDisplay.restype = ctypes.c_void_p
        xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        xlib.XInternAtom.restype = ctypes.c_ulong
        xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        xlib.XFlush.argtypes = xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        connection = xlib.XOpenDisplay(self.env["DISPLAY"].encode())
        if not connection:
            raise HarnessError(f"cannot open display {self.env['DISPLAY']}")
        try:
            event = _ClientMessage(type=33, display=connection, window=window, format=32,  # 33: ClientMessage
                                   message_type=xlib.XInternAtom(connection, b"WM_PROTOCOLS", 0))
            event.data[0] = xlib.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
            if not xlib.XSendEvent(connection, window, 0, 0, ctypes.byref(event)):
                raise HarnessError("XSendEvent failed")
            xlib.XFlush(connection)
        finally:
            xlib.XCloseDisplay(connection)

    def window_pid(self, window):
        return int(self._run("xdotool", "getwindowpid", str(window)).stdout)

    def pixel(self, window, x, y):
        """The colour the window shows at (x, y) as "#rrggbb"."""
        out = self._run("import", "-window", str(window), "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-").stdout
        match = re.search(r"#([0-9A-Fa-f]{6})\b", out)
        if not match:
            raise HarnessError(f"cannot read a pixel from: {out!r}")
        return "#" + match[1].lower()


# Resolves with ["resolved", value] or ["rejected", reason] instead of throwing,
# so a test sees the page's exact rejection text.
INVOKE_IN_PAGE = """
const [command, args, done] = arguments;
window.__KILN_INTERNALS__.invoke(command, args).then(
  (value) => done(["resolved", value]),
  (reason) => done(["rejected", reason]));
"""


def invoke(session, command, args=None):
    """The page's call of `command` through the bridge, as ["resolved", value] or ["rejected", reason]."""
    return session.execute_async(INVOKE_IN_PAGE, command, args or {})


class ProgramCase(unittest.TestCase):
    """Starts the program under test once for the whole class: a start costs a second or two.

    ZT_E2E_PROGRAM names it; ARGS are its arguments, ENV is added to its
    environment, SCREEN sizes the virtual display, and with a TITLE the class
    waits for that window and keeps it as `window`.
    """

    SCREEN = "1280x800x24"
    ENV = {}
    ARGS = ()
    TITLE = None

    @classmethod
    def setUpClass(cls):
        program = required_env("ZT_E2E_PROGRAM")
        cls.display = VirtualDisplay(cls.SCREEN).start()
        cls.addClassCleanup(cls.display.stop)
        cls.driver = Driver(cls.display, program, cls.ENV).start()
        cls.addClassCleanup(cls.driver.stop)
        cls.x11 = X11(cls.display)
        cls.session = cls.driver.start_program(cls.ARGS)
        cls.addClassCleanup(cls._close_session)
        if cls.TITLE is not None:
            cls.window = cls.x11.wait_for_window(cls.TITLE)

    @classmethod
    def _close_session(cls):
        if cls.session.open:
            try:
                cls.session.delete()
            except HarnessError:
                pass  # the program has gone already; the driver is stopped next, with whatever it started
