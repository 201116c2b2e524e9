"""One instance per session: second starts hand over to the running program.

The first instance runs under WebKitWebDriver (so the test sees its page), the
second starts are plain processes, as a desktop starts them. Every run has a
runtime folder of its own (where the lock and the socket live) and the
driver's own configuration folder. A window manager (openbox) gives real
close and minimise requests.

Needs ZT_E2E_PROGRAM and ZT_E2E_BUILD_DIR (for `cmake --install`); CTest sets
both and wraps the run in dbus-run-session.
"""

import fcntl
import os
import pathlib
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import unittest

import harness

TITLE = "Zelk Trelvo"
IDENTIFIER = "com.zelk.orvella"
LINK = "zelk-zumra://auth/oidc/login-callback?code=1"

# Resolves with ["resolved", value] or ["rejected", reason].
INVOKE = """
const [command, args, done] = arguments;
window.__KILN_INTERNALS__.invoke(command, args).then(
  (value) => done(["resolved", value]), (reason) => done(["rejected", String(reason)]));
"""

# Keeps every "deep-link://new-url" payload in window.__deepLinks (emptied by
# each call; one listener for the page's life).
LISTEN = """
const done = arguments[arguments.length - 1];
const bridge = window.__KILN_INTERNALS__;
if (window.__deepLinks) {
  window.__deepLinks.length = 0;
  return done(true);
}
window.__deepLinks = [];
bridge.invoke("plugin:event|listen", { event: "deep-link://new-url",
    handler: bridge.transformCallback((e) => window.__deepLinks.push(e.payload)) })
  .then(() => done(true), (reason) => done(String(reason)));
"""


def socket_path(runtime_dir):
    return pathlib.Path(runtime_dir) / f"{IDENTIFIER}-sic" / f"{IDENTIFIER}-siw"


def lock_path(runtime_dir):
    return pathlib.Path(runtime_dir) / f"{IDENTIFIER}-sic" / f"{IDENTIFIER}-sim"


def hold_lock(test_class):
    """Takes the lock of the class's runtime folder for as long as the class runs."""
    lock_path(test_class.runtime_dir).parent.mkdir(mode=0o700)
    test_class.lock = open(lock_path(test_class.runtime_dir), "w")
    test_class.addClassCleanup(test_class.lock.close)
    fcntl.flock(test_class.lock, fcntl.LOCK_EX | fcntl.LOCK_NB)


def record(text, tag=1542):
    """A hand-over record: u64 tag, u32 length, text, all little-endian."""
    return struct.pack("<QI", tag, len(text)) + text


class FirstInstance(unittest.TestCase):
    """Starts the display, a window manager and the first instance for the class."""

    LISTENS = True  # whether this class's first instance gets an endpoint
    START_ARGS = ["dev"]  # an environment the interface does not know: it stays blank

    @classmethod
    def setUpClass(cls):
        cls.program = harness.required_env("ZT_E2E_PROGRAM")
        cls.scratch = pathlib.Path(tempfile.mkdtemp(prefix="zt-e2e-instance-"))
        cls.addClassCleanup(shutil.rmtree, cls.scratch, True)
        cls.display = harness.VirtualDisplay().start()
        cls.addClassCleanup(cls.display.stop)
        cls.window_manager = subprocess.Popen(
            ["openbox", "--sm-disable"], env=dict(os.environ, DISPLAY=cls.display.name),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        cls.addClassCleanup(harness._stop_group, cls.window_manager)
        cls.x11 = harness.X11(cls.display)
        cls.driver = harness.Driver(cls.display, cls.program)
        cls.addClassCleanup(cls.driver.stop)
        cls.runtime_dir = cls.driver.runtime_dir
        cls.before_first_start()
        cls.driver.start()
        cls.session = cls.driver.start_program(cls.START_ARGS)
        cls.addClassCleanup(lambda: cls.session.open and cls.session.delete())
        cls.window = cls.x11.wait_for_window(TITLE)
        if cls.LISTENS:
            harness.wait_until(lambda: socket_path(cls.runtime_dir).exists(), 10, "the first instance's socket")

    @classmethod
    def before_first_start(cls):
        pass

    @classmethod
    def second_env(cls, **changes):
        env = dict(os.environ, DISPLAY=cls.display.name, XDG_RUNTIME_DIR=str(cls.runtime_dir),
                   XDG_CONFIG_HOME=str(cls.driver._dir / "config"))
        env.update(changes)
        return {k: v for k, v in env.items() if v is not None}

    def start_second(self, *args, env=None, cwd=None):
        """Runs a second start to its end; returns (status, output, the directory it ran in)."""
        cwd = cwd or tempfile.mkdtemp(prefix="second start ", dir=self.scratch)
        done = subprocess.run([self.program, *args], env=env or self.second_env(), cwd=cwd,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=30)
        return done.returncode, done.stdout + done.stderr, cwd

    def program_output(self):
        return self.driver.program_log_file.read_text(errors="replace")

    def wait_for_line(self, line):
        return harness.wait_until(lambda: line + "\n" in self.program_output(), 10,
                                  f"the first instance to write {line!r}")

    def window_state(self):
        out = self.x11._run("xprop", "-id", str(self.window), "WM_STATE").stdout
        return "iconic" if "Iconic" in out else "normal" if "Normal" in out else "withdrawn"

    def wait_until_in_front(self):
        harness.wait_until(lambda: self.x11.windows_titled(TITLE) == [self.window], 10, "the window to be shown")
        harness.wait_until(lambda: self.window_state() == "normal", 10, "the window to be restored")
        harness.wait_until(
            lambda: self.x11._run("xdotool", "getactivewindow", check=False).stdout.strip() == str(self.window), 10,
            "the window to have the focus")


class SecondStartTest(FirstInstance):
    def test_second_start_shows_the_hidden_window_and_ends_with_0(self):
        self.x11._run("wmctrl", "-c", TITLE)  # closing hides it
        harness.wait_until(lambda: not self.x11.windows_titled(TITLE), 10, "the closed window to be hidden")
        status, output, cwd = self.start_second()
        self.assertEqual((status, output), (0, ""))
        self.wait_for_line(f'{TITLE}, ["{self.program}"], {cwd}')
        self.wait_until_in_front()
        # The second start made no window of its own.
        self.assertEqual(self.x11.windows_titled(TITLE, visible_only=False), [self.window])

    def test_second_start_restores_the_minimised_window(self):
        self.x11._run("xdotool", "windowminimize", str(self.window))
        harness.wait_until(lambda: self.window_state() == "iconic", 10, "the window to be minimised")
        status, _, cwd = self.start_second()
        self.assertEqual(status, 0)
        self.wait_for_line(f'{TITLE}, ["{self.program}"], {cwd}')
        self.wait_until_in_front()

    def test_second_start_never_opens_the_display(self):
        # Without a display a start that got as far as the window system ends with 101.
        status, output, _ = self.start_second(env=self.second_env(DISPLAY=None, WAYLAND_DISPLAY=None))
        self.assertEqual((status, output), (0, ""))

    def test_argument_with_a_bar_arrives_as_two(self):
        status, _, cwd = self.start_second("a|b")
        self.assertEqual(status, 0)
        self.wait_for_line(f'{TITLE}, ["{self.program}", "a", "b"], {cwd}')

    def test_deep_link_reaches_the_page(self):
        self.assertIs(self.session.execute_async(LISTEN), True)
        status, _, cwd = self.start_second(LINK)
        self.assertEqual(status, 0)
        harness.wait_until(lambda: self.session.execute("return window.__deepLinks;") == [[LINK]], 10,
                           "the page to receive the deep link")
        self.wait_for_line(f'{TITLE}, ["{self.program}", "{LINK}"], {cwd}')
        self.assertEqual(self.session.execute_async(INVOKE, "plugin:deep-link|get_current", {}), ["resolved", [LINK]])
        # Two arguments after the program: no link, but still the line.
        status, _, cwd = self.start_second(LINK, "more")
        self.assertEqual(status, 0)
        self.wait_for_line(f'{TITLE}, ["{self.program}", "{LINK}", "more"], {cwd}')
        self.assertEqual(self.session.execute("return window.__deepLinks;"), [[LINK]])

    def test_link_opened_through_the_desktop_association_reaches_the_page(self):
        build_dir = os.environ.get("ZT_E2E_BUILD_DIR")
        if not build_dir:
            self.fail("set ZT_E2E_BUILD_DIR to the build folder (CTest does this)")
        prefix = self.scratch / "prefix"
        subprocess.run(["cmake", "--install", build_dir, "--prefix", str(prefix)], check=True,
                       capture_output=True, timeout=120)
        entry = prefix / "share" / "applications" / f"{IDENTIFIER}.desktop"
        subprocess.run(["desktop-file-validate", str(entry)], check=True, timeout=30)
        self.assertIn("MimeType=x-scheme-handler/zelk-zumra;\n", entry.read_text())
        config = self.scratch / "desktop-config"
        env = self.second_env(XDG_DATA_HOME=str(prefix / "share"), XDG_DATA_DIRS="/usr/share",
                              XDG_CONFIG_HOME=str(config))
        subprocess.run(["xdg-mime", "default", f"{IDENTIFIER}.desktop", "x-scheme-handler/zelk-zumra"], env=env,
                       check=True, timeout=30)
        handler = subprocess.run(["xdg-mime", "query", "default", "x-scheme-handler/zelk-zumra"], env=env,
                                 capture_output=True, text=True, check=True, timeout=30).stdout.strip()
        self.assertEqual(handler, f"{IDENTIFIER}.desktop")
        self.assertIs(self.session.execute_async(LISTEN), True)
        link = "zelk-zumra://auth/oidc/login-callback?code=desktop"
        subprocess.run(["gio", "open", link], env=env, check=True, timeout=30)
        try:
            harness.wait_until(lambda: self.session.execute("return window.__deepLinks;") == [[link]], 15,
                               "the page to receive the link opened through the desktop")
        except harness.HarnessError as error:
            raise harness.HarnessError(f"{error}; the first instance wrote:\n{self.program_output()}") from None
        installed = prefix / "bin" / "zelk-trelvo"
        self.assertIn(f'{TITLE}, ["{installed}", "{link}"], ', self.program_output())


class BadPeerTest(FirstInstance):
    def connect(self):
        peer = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(peer.close)
        peer.settimeout(10)
        peer.connect(str(socket_path(self.runtime_dir)))
        return peer

    def test_peers_that_send_too_little_too_much_or_nothing_do_no_harm(self):
        silent = self.connect()
        partial = self.connect()
        partial.sendall(record(b"/d|prog|x\0")[:15])
        oversized = self.connect()
        oversized.sendall(struct.pack("<QI", 1542, 2 * 1024 * 1024 + 1))
        # Refused at once: closed without an answer.
        self.assertEqual(oversized.recv(1), b"")
        # The others run into the time limit and are closed unanswered too.
        self.assertEqual(silent.recv(1), b"")
        self.assertEqual(partial.recv(1), b"")
        other_tag = self.connect()
        other_tag.sendall(record(b"/d|prog|x\0", tag=7))
        self.assertEqual(other_tag.recv(1), b"\x01")
        status, _, cwd = self.start_second()
        self.assertEqual(status, 0)
        self.wait_for_line(f'{TITLE}, ["{self.program}"], {cwd}')
        self.assertNotIn('["prog", "x"]', self.program_output())  # the ignored record reached nobody
        self.assertIsNone(self.driver.exit_status())


class LockWithoutEndpointTest(FirstInstance):
    """The lock is held by someone who does not listen: the program starts beside it."""

    LISTENS = False

    @classmethod
    def before_first_start(cls):
        hold_lock(cls)

    def test_start_goes_on_without_an_endpoint(self):
        self.assertEqual(self.x11.windows_titled(TITLE), [self.window])
        self.assertFalse(socket_path(self.runtime_dir).exists())
        # No link so far.
        self.assertEqual(self.session.execute_async(INVOKE, "plugin:deep-link|get_current", {}), ["resolved", None])


class StartedWithLinkTest(FirstInstance):
    """A link the program starts with becomes the current one; no page was there to hear of it."""

    START_ARGS = ["ZELK-ZUMRA://auth/oidc/login-callback?code=1"]  # read with its scheme lower-cased

    def test_own_start_link_is_the_current_one(self):
        self.assertEqual(self.session.execute_async(INVOKE, "plugin:deep-link|get_current", {}), ["resolved", [LINK]])


class HungHolderTest(FirstInstance):
    """The lock holder's socket takes connections but never answers: the start waits, then goes on beside it."""

    @classmethod
    def before_first_start(cls):
        hold_lock(cls)
        cls.hung = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        cls.addClassCleanup(cls.hung.close)
        cls.hung.bind(str(socket_path(cls.runtime_dir)))
        cls.hung.listen(4)

    def test_start_goes_on_after_the_answer_limit(self):
        self.assertEqual(self.x11.windows_titled(TITLE), [self.window])
        self.assertIn("single-instance guard: the running instance did not answer the hand-over",
                      self.program_output())


class EndOfFirstInstanceTest(FirstInstance):
    def test_ending_removes_the_endpoint_and_frees_the_lock(self):
        self.session.delete()
        self.assertEqual(self.driver.wait_for_exit_status(), 0)
        self.assertFalse(socket_path(self.runtime_dir).exists())
        with open(lock_path(self.runtime_dir), "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)


class StaleSocketTest(FirstInstance):
    """A first instance killed outright leaves its socket behind; the next start takes over."""

    @classmethod
    def before_first_start(cls):
        killed = subprocess.Popen([cls.program, "dev"], env=dict(os.environ, DISPLAY=cls.display.name,
                                                                  XDG_RUNTIME_DIR=str(cls.runtime_dir)),
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  start_new_session=True)
        try:
            harness.wait_until(lambda: socket_path(cls.runtime_dir).exists(), 20, "the killed instance's socket")
        finally:
            os.killpg(killed.pid, signal.SIGKILL)
            killed.wait()
        if not socket_path(cls.runtime_dir).exists():
            raise harness.HarnessError("the socket should outlive a killed instance")

    def test_next_start_takes_over_and_receives_hand_overs(self):
        status, _, cwd = self.start_second()
        self.assertEqual(status, 0)
        self.wait_for_line(f'{TITLE}, ["{self.program}"], {cwd}')


if __name__ == "__main__":
    harness.require_private_bus()
    unittest.main()
