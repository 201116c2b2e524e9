"""Host events, closing and restarting, through the real program's page.

The tests run on the empty served file "/.gitkeep", where nothing but the
framework's bridge is in the page, so only the test listens. Needs
ZT_E2E_PROGRAM; CTest runs it under dbus-run-session.
"""

import os
import signal
import unittest

import harness

TITLE = "Zelk Trelvo"
BLANK_PAGE = "kiln://localhost/.gitkeep"

# Installs window.probe: every envelope the host delivers to the page, the
# payloads each handler got, and helpers to call the host and to listen.
PROBE = """
const bridge = window.__KILN_INTERNALS__;
window.probe = {
  envelopes: [],
  got: {},
  async listen(event) {
    const handler = bridge.transformCallback((e) => (window.probe.got[event] ??= []).push(e.payload));
    return bridge.invoke("plugin:event|listen", { event, handler });
  },
};
document.addEventListener("kiln:events", (e) => window.probe.envelopes.push(...JSON.parse(e.detail)));
return null;
"""


class HostCase(harness.ProgramCase):
    ARGS = ["dev"]
    TITLE = TITLE

    def open_blank_page(self):
        self.session.navigate(BLANK_PAGE)
        self.session.execute(PROBE)

    def call(self, command, args=None):
        return self.session.execute_async(
            "const [c, a, done] = arguments; window.__KILN_INTERNALS__.invoke(c, a)"
            ".then((v) => done(['resolved', v]), (r) => done(['rejected', r]));", command, args or {})

    def listen(self, event):
        outcome = self.session.execute_async(
            "const [e, done] = arguments; window.probe.listen(e).then(done, (r) => done('refused: ' + r));", event)
        self.assertIsInstance(outcome, int, outcome)
        return outcome

    def emit(self, event, payload, target=None):
        args = {"event": event, "payload": payload}
        if target is not None:
            args["target"] = target
        self.assertEqual(self.call("plugin:event|emit_to" if target is not None else "plugin:event|emit", args),
                         ["resolved", None])

    def payloads(self, event):
        return self.session.execute("return window.probe.got[arguments[0]] ?? []", event)

    def settle_deliveries(self):
        """Waits until everything the host sent so far has reached the page.

        Events reach the page in the order they were sent, so once a marker
        event emitted last has arrived, every earlier one has too."""
        marker = getattr(self, "_markers", 0) + 1
        self._markers = marker
        if marker == 1:
            self.listen("probe/marker")
        self.emit("probe/marker", marker)
        harness.wait_until(lambda: marker in self.payloads("probe/marker"), 10, f"marker event {marker}")


class EventTest(HostCase):
    def setUp(self):
        self._markers = 0
        self.open_blank_page()

    def test_a_listener_hears_events_until_it_unlistens(self):
        listener = self.listen("probe/news")
        self.emit("probe/news", {"n": 1})
        harness.wait_until(lambda: self.payloads("probe/news") == [{"n": 1}], 10, "the first event")

        self.assertEqual(self.call("plugin:event|unlisten", {"event": "probe/news", "eventId": listener}),
                         ["resolved", None])
        self.emit("probe/news", {"n": 2})
        self.settle_deliveries()
        self.assertEqual(self.payloads("probe/news"), [{"n": 1}])
        self.assertEqual([e["id"] for e in self.session.execute("return window.probe.envelopes")
                          if e["event"] == "probe/news"], [listener])

    def test_a_page_that_is_left_leaves_no_listener_behind(self):
        old = self.listen("probe/nav")
        self.open_blank_page()  # a new document: the old page's listener must be gone with it
        new = self.listen("probe/nav")
        self.assertNotEqual(new, old)
        self.emit("probe/nav", "after")
        self.settle_deliveries()
        envelopes = [e for e in self.session.execute("return window.probe.envelopes") if e["event"] == "probe/nav"]
        self.assertEqual([(e["id"], e["payload"]) for e in envelopes], [(new, "after")])

    def test_emit_to_reaches_only_the_named_webview(self):
        self.listen("probe/to")
        self.emit("probe/to", "elsewhere", target="other")
        self.emit("probe/to", "here", target="main")
        self.settle_deliveries()
        self.assertEqual(self.payloads("probe/to"), ["here"])


class CloseTest(HostCase):
    def test_closing_the_window_hides_it_and_the_program_stays(self):
        self.x11.request_close(self.window)
        harness.wait_until(lambda: not self.x11.windows_titled(TITLE), 10, "the window to be hidden")
        self.assertEqual(self.x11.windows_titled(TITLE, visible_only=False), [self.window])
        # Still running, page and all: it answers, and knows it is hidden.
        self.assertEqual(self.call("plugin:window|is_visible"), ["resolved", False])
        self.assertIsNone(self.driver.exit_status(), self.driver.exit_note())


class RestartTest(HostCase):
    def test_restart_ends_with_0_and_starts_the_program_anew_with_its_arguments(self):
        first = self.x11.window_pid(self.window)
        self.session.execute(
            'setTimeout(() => window.__KILN_INTERNALS__.invoke("plugin:process|restart"), 200); return null')
        self.assertEqual(self.driver.wait_for_exit_status(), 0, self.driver.exit_note())

        def new_window():
            found = [w for w in self.x11.windows_titled(TITLE) if self.x11.window_pid(w) != first]
            return found[0] if found else None

        window = harness.wait_until(new_window, 30, "the restarted program's window")
        pid = self.x11.window_pid(window)
        self.addCleanup(lambda: _end(pid))
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            arguments = cmdline.read().split(b"\0")[:-1]
        self.assertEqual(arguments, [os.fsencode(harness.required_env("ZT_E2E_PROGRAM")), b"dev"])


def _end(pid):
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        pass


if __name__ == "__main__":
    harness.require_private_bus()
    unittest.main()
