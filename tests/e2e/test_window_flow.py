"""The window-flow commands in the real window: size, place, frame and events.

Needs ZT_E2E_PROGRAM; CTest runs it under dbus-run-session.
"""

import unittest

import harness

TITLE = "Zelk Trelvo"

# Subscribes to both host events, runs one command and returns its answer with
# the events that arrived before it settled.
COMMAND_WITH_EVENTS = """
const [command, done] = arguments;
const bridge = window.__KILN_INTERNALS__;
const seen = [];
const listen = (event) => bridge.invoke("plugin:event|listen",
    { event, handler: bridge.transformCallback((e) => seen.push([e.event, e.payload])) });
Promise.all([listen("zumra://replace"), listen("zumra://authorized")])
  .then(() => bridge.invoke(command))
  .then((value) => done({ answer: value, events: seen }), (reason) => done({ error: String(reason) }));
"""


class WindowFlowCase(harness.ProgramCase):
    # An environment the interface does not know keeps it blank, so only
    # the test drives the window.
    ARGS = ["dev"]
    TITLE = TITLE

    def run_command(self, command):
        outcome = self.session.execute_async(COMMAND_WITH_EVENTS, command)
        self.assertNotIn("error", outcome, outcome)
        self.assertIsNone(outcome["answer"])
        return outcome["events"]

    def wait_for_geometry(self, **expected):
        return self.x11.wait_for_geometry(self.window, **expected)


class WindowFlowTest(WindowFlowCase):
    def test_login_then_finalize_then_logout(self):
        events = self.run_command("login")
        self.assertEqual(events, [["zumra://replace", {"route": "/login"}]])
        self.wait_for_geometry(x=(1280 - 1200) // 2, y=(800 - 700) // 2, width=1200, height=700)
        harness.wait_until(lambda: self.x11.is_resizable(self.window), 10, "a resizable window")
        self.assertFalse(self.x11.is_decorated(self.window))

        # The user makes the resizable window larger; signing in keeps that size.
        self.x11._run("xdotool", "windowsize", str(self.window), "1100", "720")
        self.wait_for_geometry(width=1100, height=720)
        self.assertEqual(self.run_command("finalize_login"), [["zumra://authorized", None]])
        harness.wait_until(lambda: self.x11.is_decorated(self.window), 10, "decorations")
        # Centred again, on the size the user gave it.
        self.wait_for_geometry(x=(1280 - 1100) // 2, y=(800 - 720) // 2, width=1100, height=720)
        self.assertTrue(self.x11.is_resizable(self.window))

        self.assertEqual(self.run_command("logout"), [["zumra://replace", {"route": "/logout"}]])
        self.wait_for_geometry(x=(1280 - 1200) // 2, y=(800 - 700) // 2, width=1200, height=700)
        harness.wait_until(lambda: not self.x11.is_resizable(self.window), 10, "a fixed size")
        self.assertTrue(self.x11.is_decorated(self.window))


class ScaledWindowFlowTest(WindowFlowCase):
    # Twice the pixels per logical pixel: the client area doubles in physical pixels.
    SCREEN = "2560x1600x24"
    ENV = {"GDK_SCALE": "2"}

    def test_login_sizes_the_client_area_in_logical_pixels(self):
        self.run_command("login")
        self.session.wait_for("return [innerWidth, innerHeight, devicePixelRatio]",
                              "a client area of 1200x700 logical pixels at scale 2", [1200, 700, 2])
        self.wait_for_geometry(width=2400, height=1400)


if __name__ == "__main__":
    harness.require_private_bus()
    unittest.main()
