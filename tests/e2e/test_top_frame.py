"""The window's top frame never leaves the local origin, and a page from
elsewhere never sees the bridge.

Needs ZT_E2E_PROGRAM and ZT_E2E_PROBE; CTest runs it under dbus-run-session.
"""

import http.server
import threading
import unittest

import harness
from backend_cases import BRIDGE_ANSWERS, TITLE, ProbeCase, ProgramCase

SPLASH = "kiln://localhost/splash"

class PageServer:
    """A page of another origin, on a loopback port of its own."""

    def __init__(self):
        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                body = b"<!doctype html><title>elsewhere</title><p id='elsewhere'>another origin</p>"
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *_):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class WithPageServer:
    """Starts the page server before the program, which may be sent there."""

    @classmethod
    def setUpClass(cls):
        cls.server = PageServer()
        cls.addClassCleanup(cls.server.stop)
        super().setUpClass()


class TopFrameTest(WithPageServer, ProgramCase):
    def test_the_page_cannot_take_the_top_frame_elsewhere(self):
        # (file: addresses the engine itself never loads from a page of another scheme.)
        for target in (self.server.url, "https://example.invalid/", "data:text/html,<p>elsewhere</p>",
                       "about:blank"):
            with self.subTest(target=target):
                self.session.execute("setTimeout(() => { location = arguments[0]; }, 0); return null", target)
                harness.wait_until(lambda: f"refused to show {target}\n" in self.log(), 20,
                                   f"the program to refuse {target}")
                self.assertEqual(self.session.execute("return location.href"), SPLASH)
                self.assertEqual(self.session.execute_async(BRIDGE_ANSWERS), TITLE)

    def test_a_frame_inside_the_page_may_show_another_origin(self):
        self.session.execute("""
            const frame = document.createElement("iframe");
            frame.id = "inner";
            frame.src = arguments[0];
            frame.onload = () => { frame.dataset.loaded = "yes"; };
            document.body.appendChild(frame);
            return null;""", self.server.url)
        try:
            harness.wait_until(lambda: self.session.execute(
                'return document.getElementById("inner").dataset.loaded === "yes"'), 20, "the frame to load")
            self.session.switch_to_frame(0)
            self.assertEqual(self.session.execute("return document.getElementById('elsewhere').textContent"),
                             "another origin")
        finally:
            self.session.switch_to_frame(None)
            self.session.execute('document.getElementById("inner").remove(); return null')

    def test_no_new_window_opens(self):
        self.assertIsNone(self.session.execute("return window.open(arguments[0])", self.server.url))
        self.assertEqual(self.x11.windows_titled(TITLE), [self.window])
        self.assertEqual(self.session.execute("return location.href"), SPLASH)


class RemotePageTest(WithPageServer, ProbeCase):
    """A window whose own address is outside: its page runs, without the bridge."""

    @classmethod
    def program_args(cls):
        return [cls.server.url]

    def test_a_remote_page_sees_no_bridge(self):
        harness.wait_until(lambda: self.session.execute("return document.getElementById('elsewhere') !== null"),
                           20, "the remote page to load")
        self.assertEqual(self.session.execute("return location.href"), self.server.url)
        self.assertEqual(self.session.execute("return typeof window.__KILN_INTERNALS__"), "undefined")
        self.assertEqual(self.session.execute("return typeof window.webkit"), "undefined")


if __name__ == "__main__":
    harness.require_private_bus()
    unittest.main()
