"""The updater against a loopback HTTPS server: the program built with test
build values (ZT_E2E_UPDATE_CURRENT, version 2.5.1) checks
https://127.0.0.1:<ZT_E2E_UPDATE_PORT>/dist/zumra/linux/x86_64/2.5.1 and
trusts the fixture key in ZT_E2E_UPDATE_KEYS; the update is the same program
built as 2.5.2 (ZT_E2E_UPDATE_NEXT), signed here with Debian's minisign. A
certificate authority made for the run is given to the program through
OpenSSL's standard SSL_CERT_FILE.

Each case runs a copy of the program from a folder of its own. CTest runs it
under dbus-run-session.
"""

import hashlib
import json
import os
import pathlib
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import unittest

import harness
from update_server import UpdateServer, make_authority, sign

ERROR_STAGE = "An error occured while checking for updates..."
CHECK_PATH = "/dist/zumra/linux/x86_64/2.5.1"

# Records every stage text and progress value the splash shows, from now on.
WATCH_SPLASH = """
window.__seen = [];
const record = () => {
  const stage = document.querySelector('.splash__stage');
  const bar = document.querySelector('.progress');
  const now = [stage ? stage.textContent : null, bar ? Number(bar.getAttribute('aria-valuenow')) : null];
  const last = window.__seen[window.__seen.length - 1];
  if (!last || last[0] !== now[0] || last[1] !== now[1]) window.__seen.push(now);
};
new MutationObserver(record).observe(document.documentElement,
  {subtree: true, childList: true, characterData: true, attributes: true});
record();
"""
# Keeps what the page logs as errors (the updater's refusal reaches the page
# only there), and notes by the page's clock when the error text appeared and
# when the splash went on to sign-in.
WATCH_FAILURE = """
window.__errors = [];
const original = console.error;
console.error = (...args) => { window.__errors.push(args.map(String).join(" ")); original.apply(console, args); };
window.__marks = {};
const mark = () => {
  const stage = document.querySelector('.splash__stage');
  if (stage && stage.textContent === arguments[0] && !window.__marks.error) window.__marks.error = performance.now();
  if (location.pathname === '/login' && !window.__marks.login) window.__marks.login = performance.now();
};
new MutationObserver(mark).observe(document.documentElement, {subtree: true, childList: true, characterData: true});
setInterval(mark, 5);
"""
STAGE = "const s = document.querySelector('.splash__stage'); return s ? s.textContent : null;"


def sha256(path):
    return hashlib.sha256(pathlib.Path(path).read_bytes()).hexdigest()


def attach(display, inspector):
    """A WebKitWebDriver for a program that is already running, through its inspector server."""
    driver = harness.Driver(display)
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        driver.port = probe.getsockname()[1]
    with open(driver.log_file, "wb") as log:
        driver.process = subprocess.Popen(
            ["WebKitWebDriver", f"--port={driver.port}", "--host=127.0.0.1", f"--target={inspector}"],
            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)

    def ready():
        try:
            return driver.request("GET", "/status", timeout=2).get("ready")
        except (OSError, harness.HarnessError):
            return False

    harness.wait_until(ready, 20, "the attached WebKitWebDriver to report ready")
    return driver


class UpdaterTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.current = pathlib.Path(harness.required_env("ZT_E2E_UPDATE_CURRENT"))
        cls.next = pathlib.Path(harness.required_env("ZT_E2E_UPDATE_NEXT"))
        cls.keys = pathlib.Path(os.environ["ZT_E2E_UPDATE_KEYS"])
        cls.port = int(os.environ["ZT_E2E_UPDATE_PORT"])
        cls.folder = pathlib.Path(tempfile.mkdtemp(prefix="zt-e2e-updater-"))
        cls.addClassCleanup(shutil.rmtree, cls.folder, ignore_errors=True)
        ca, cert, key = make_authority(cls.folder)
        cls.ca = ca
        cls.server = UpdateServer(cls.port, cert, key)
        cls.update = cls.folder / "zelk-trelvo-2.5.2"
        shutil.copyfile(cls.next, cls.update)
        cls.signature = sign(cls.keys, "test.key", cls.update)
        cls.other_signature = sign(cls.keys, "other.key", cls.update)
        cls.update_bytes = cls.update.read_bytes()
        cls.display = harness.VirtualDisplay().start()
        cls.addClassCleanup(cls.display.stop)

    def setUp(self):
        self.app = pathlib.Path(tempfile.mkdtemp(prefix="app-", dir=self.folder)) / "zelk-trelvo"
        shutil.copy2(self.current, self.app)
        self.app.chmod(0o755)
        self.original = sha256(self.app)
        self.driver = harness.Driver(self.display, self.app, env={"SSL_CERT_FILE": str(self.ca)}).start()
        self.addCleanup(self.driver.stop)
        self.addCleanup(self.server.stop)

    def manifest(self, url=None, signature=None, drop=()):
        document = {"version": "2.5.2", "notes": "Faster uploads", "pub_date": "2026-12-16T09:00:00Z",
                    "url": url or self.server.url("/files/next"), "signature": signature or self.signature}
        for name in drop:
            del document[name]
        body = json.dumps(document).encode()
        return lambda handler: handler.answer(200, body, [("Content-Type", "application/json")])

    def serve_file(self, data):
        return lambda handler: handler.answer(200, data, [("Content-Type", "application/octet-stream")])

    def start(self):
        self.session = self.driver.start_program()
        self.addCleanup(lambda: self.session.open and self.driver.exit_status() is None and self.session.delete())

    def read(self, script):
        """What `script` returns, or None while the page is between documents."""
        try:
            return self.session.execute(script)
        except harness.WebDriverError:
            if self.driver.exit_status() is not None:
                raise
            return None

    def wait_for_path(self, path, timeout=20):
        harness.wait_until(lambda: self.read("return location.pathname") == path, timeout,
                           f"the splash to go on to {path}")

    def assert_update_failed(self, error=None, timeout=20):
        """UpdateGate's error text, then the splash going on a second later, the old program untouched.
        With `error`, the page was watched from before the check's answer (WATCH_FAILURE)."""
        harness.wait_until(lambda: self.read(STAGE) == ERROR_STAGE, timeout, "the update error text")
        if error is not None:
            self.assertEqual(self.read("return window.__errors"), [f"[updater]: update check failed: {error}"])
        self.wait_for_path("/login")
        if error is not None:
            marks = self.read("return window.__marks")
            self.assertGreaterEqual(marks["login"] - marks["error"], 950, "the splash went on before 1,000 ms")
        self.assertIsNone(self.driver.exit_status())
        self.assertEqual(sha256(self.app), self.original)
        self.assertEqual(sorted(p.name for p in self.app.parent.iterdir()), ["zelk-trelvo"])

    def failure_case(self, routes, error, timeout=20):
        """Runs the program against `routes` (None: no server) and expects the update to fail with `error`."""
        checked, watching = threading.Event(), threading.Event()
        if routes is not None:
            answer = routes[CHECK_PATH]

            def check(handler):
                checked.set()
                watching.wait(30)
                answer(handler)

            self.server.start(dict(routes, **{CHECK_PATH: check}))
        self.start()
        if routes is not None:
            harness.wait_until(checked.is_set, 30, "the update check")
            self.session.execute(WATCH_FAILURE, ERROR_STAGE)
            watching.set()
        self.assert_update_failed(error if routes is not None else None, timeout)

    def test_no_update_goes_on_with_the_splash(self):
        self.server.start({CHECK_PATH: lambda handler: handler.answer(204)})
        self.start()
        self.wait_for_path("/login", 30)
        self.assertEqual(self.server.server.requests, [CHECK_PATH])
        self.assertEqual(sha256(self.app), self.original)

    def test_a_release_that_is_not_newer_is_no_update(self):
        document = {"version": "2.5.1", "url": self.server.url("/files/next"), "signature": self.signature}
        body = json.dumps(document).encode()
        self.server.start({CHECK_PATH: lambda handler: handler.answer(200, body),
                           "/files/next": self.serve_file(self.update_bytes)})
        self.start()
        self.wait_for_path("/login", 30)
        self.assertEqual(self.server.server.requests, [CHECK_PATH])
        self.assertEqual(sha256(self.app), self.original)

    def test_an_update_is_downloaded_verified_installed_and_started(self):
        checked = threading.Event()
        watching = threading.Event()
        half_seen = threading.Event()
        answer = self.manifest()

        def check(handler):
            checked.set()
            watching.wait(30)
            answer(handler)

        def download(handler):
            # Half the file, then the rest once the page has shown progress.
            data = self.update_bytes
            handler.send_response(200)
            handler.send_header("Content-Length", str(len(data)))
            handler.end_headers()
            handler.wfile.write(data[:len(data) // 2])
            handler.wfile.flush()
            half_seen.wait(30)
            handler.wfile.write(data[len(data) // 2:])

        self.server.start({CHECK_PATH: check, "/files/next": download})
        self.start()
        harness.wait_until(checked.is_set, 30, "the update check")
        self.session.execute(WATCH_SPLASH)
        watching.set()
        harness.wait_until(
            lambda: any(stage == "Downloading update 2.5.2..." and 10 < progress < 90
                        for stage, progress in self.read("return window.__seen") or []),
            30, "download progress on the splash")
        half_seen.set()

        self.assertEqual(self.driver.wait_for_exit_status(60), 0)
        self.assertEqual(sha256(self.app), hashlib.sha256(self.update_bytes).hexdigest())
        self.assertEqual(self.app.stat().st_mode & 0o7777, 0o755)
        self.assertEqual(sorted(p.name for p in self.app.parent.iterdir()), ["zelk-trelvo"])

        restarted = harness.wait_until(lambda: self.started_from(self.app), 20, "the new version to start")
        self.addCleanup(self.end, restarted)
        self.assertEqual(self.version_of(restarted), "2.5.2")

    def started_from(self, path):
        for entry in pathlib.Path("/proc").iterdir():
            try:
                if entry.name.isdigit() and os.readlink(entry / "exe") == str(path):
                    return int(entry.name)
            except OSError:
                pass
        return None

    def version_of(self, pid):
        """Asks the running program for its version through a driver attached to it."""
        environment = (pathlib.Path(f"/proc/{pid}/environ").read_bytes()).split(b"\0")
        inspector = next(v.split(b"=", 1)[1].decode() for v in environment
                         if v.startswith(b"WEBKIT_INSPECTOR_SERVER="))
        attached = attach(self.display, inspector)
        self.addCleanup(attached.stop)
        session = harness.Session(attached, attached.request("POST", "/session", {"capabilities": {}}, timeout=60)
                                  ["sessionId"])
        script = ("const done = arguments[0];"
                  "window.__KILN_INTERNALS__.invoke('plugin:app|version').then(done, (e) => done('error: ' + e));")

        def version():
            try:
                return session.execute_async(script)
            except harness.WebDriverError:
                return None  # the page is between documents

        return harness.wait_until(version, 20, "the restarted program's version")

    @staticmethod
    def end(pid):
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass

    def test_a_tampered_file_is_refused(self):
        tampered = bytearray(self.update_bytes)
        tampered[len(tampered) // 3] ^= 0x40
        self.failure_case({CHECK_PATH: self.manifest(), "/files/next": self.serve_file(bytes(tampered))},
                          "signature verification failed: the file does not match its signature")

    def test_a_signature_of_another_key_is_refused(self):
        self.failure_case({CHECK_PATH: self.manifest(signature=self.other_signature),
                           "/files/next": self.serve_file(self.update_bytes)},
                          "the update is signed with another key: key id 358B56ED8FCD8C12, "
                          "the configured key is A54FDF8A55C7BE2C")

    def test_a_missing_signature_is_refused(self):
        self.failure_case({CHECK_PATH: self.manifest(drop=["signature"]),
                           "/files/next": self.serve_file(self.update_bytes)},
                          "invalid update manifest: missing field `signature`")

    def test_a_plain_http_address_is_refused(self):
        address = f"http://127.0.0.1:{self.port}/files/next"
        self.failure_case({CHECK_PATH: self.manifest(url=address), "/files/next": self.serve_file(self.update_bytes)},
                          f"the download address must use https: {address}")
        self.assertEqual(self.server.server.requests, [CHECK_PATH])

    def test_a_redirect_to_http_is_not_followed(self):
        location = f"http://127.0.0.1:{self.port}/files/next"
        self.failure_case({CHECK_PATH: self.manifest(url=self.server.url("/moved")),
                           "/moved": lambda handler: handler.answer(302, b"", [("Location", location)]),
                           "/files/next": self.serve_file(self.update_bytes)},
                          "update download failed: a redirect to an address that is not https was refused: " + location)
        self.assertEqual(self.server.server.requests, [CHECK_PATH, "/moved"])

    def test_a_server_that_is_down(self):
        with socket.socket() as probe:  # nothing listens on the port
            probe.settimeout(1)
            self.assertNotEqual(probe.connect_ex(("127.0.0.1", self.port)), 0)
        self.failure_case(None, None)

    def test_a_server_that_stalls(self):
        def stall(handler):
            handler.send_response(200)
            handler.send_header("Content-Length", str(len(self.update_bytes)))
            handler.end_headers()
            handler.wfile.write(self.update_bytes[:65536])
            handler.wfile.flush()
            self.server.released.wait(120)

        # The updater gives up after 15 s without a byte.
        self.failure_case({CHECK_PATH: self.manifest(), "/files/next": stall},
                          "update download failed: Operation too slow. "
                          "Less than 1 bytes/sec transferred the last 15 seconds", timeout=45)

    def test_an_oversized_file_is_refused(self):
        def huge(handler):
            handler.send_response(200)
            handler.send_header("Content-Length", str(1 << 40))
            handler.end_headers()
            handler.wfile.write(b"\0" * 65536)
            self.server.released.wait(60)

        self.failure_case({CHECK_PATH: self.manifest(), "/files/next": huge},
                          f"update download failed: the answer is larger than {512 << 20} bytes")


if __name__ == "__main__":
    harness.require_private_bus()
    unittest.main()
