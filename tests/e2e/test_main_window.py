"""The real program's main window, driven over WebDriver on a virtual display.

Needs ZT_E2E_PROGRAM (the zelk-trelvo binary); CTest sets it and wraps the run
in dbus-run-session.
"""

import unittest

import harness

TITLE = "Zelk Trelvo"

# Resolves with ["resolved", value] or ["rejected", reason] instead of throwing,
# so the test sees the page's exact rejection text.
INVOKE = """
const [command, args, done] = arguments;
window.__KILN_INTERNALS__.invoke(command, args).then(
  (value) => done(["resolved", value]),
  (reason) => done(["rejected", reason]));
"""

# Talks to the backend's channel directly, as a page could, and returns the raw
# answer for the call's id; the bound only keeps a lost answer from stalling
# the test until the driver's script timeout.
RAW_CALL = """
const [detail, done] = arguments;
const id = detail.slice(0, detail.indexOf("\\n"));
document.addEventListener("kiln:answer", (event) => {
  if (event.detail.startsWith(id + "\\n")) done(event.detail.slice(id.length + 1));
});
setTimeout(() => done(null), 10000);
document.dispatchEvent(new CustomEvent("kiln:call", { detail }));
"""


class ProgramUnderTest(harness.ProgramCase):
    """The argument "dev" is no environment the interface knows, so it stays blank
    and never changes the window: what the test sees is the window as configured.
    """

    ARGS = ["dev"]
    TITLE = TITLE


class MainWindowTest(ProgramUnderTest):
    def test_window_is_1200_wide_undecorated_and_of_fixed_size(self):
        self.assertEqual(self.x11.windows_titled(TITLE), [self.window])
        # The configuration asks for 650 but sets a minimum height of 670, and
        # the minimum wins: GTK never makes a window smaller than its minimum.
        self.x11.wait_for_geometry(self.window, width=1200, height=670)
        self.assertFalse(self.x11.is_decorated(self.window))
        self.assertFalse(self.x11.is_resizable(self.window))
        self.assertEqual(self.x11.size_hints(self.window)["minimum"], (1200, 670))
        # The web view fills the whole window: no title bar drawn inside it.
        harness.wait_until(lambda: harness.png_size(self.session.screenshot()) == (1200, 670), 10,
                           "the web view to fill the 1200x670 window")

    def test_splash_page_is_loaded_and_shown_in_the_window(self):
        # Started with "dev", the interface stays on its splash page.
        harness.wait_until(lambda: self.session.url() == "kiln://localhost/splash", 15, "the splash page's address")
        self.session.wait_for("return location.href", "the page's own address", "kiln://localhost/splash")
        self.session.wait_for('return JSON.parse(document.getElementById("__NEXT_DATA__")?.textContent ?? "{}").page',
                              "the splash page's data block", "/splash")
        # What the window system shows, not just what the page holds: the page's
        # background colour reaches the window once the first frame is painted.
        red, green, blue = self.session.execute(
            "return getComputedStyle(document.body).backgroundColor.match(/\\d+/g).map(Number)")
        page_colour = f"#{red:02x}{green:02x}{blue:02x}"
        self.assertNotEqual(page_colour, "#000000")
        harness.wait_until(lambda: self.x11.pixel(self.window, 4, 4) == page_colour, 15,
                           f"the window to show the page background {page_colour}")

    def test_page_world_sees_only_the_bridge_object(self):
        self.assertEqual(self.session.execute("return typeof window.webkit"), "undefined")
        self.assertEqual(self.session.execute("return typeof window.__KILN_INTERNALS__.invoke"), "function")
        # On an empty local page (the served "/.gitkeep") nothing but the bridge
        # can add globals; a fresh frame of the same origin gets no injected
        # scripts, so the difference is everything the framework put there.
        self.session.navigate("kiln://localhost/.gitkeep")
        added = self.session.execute("""
            const frame = document.createElement("iframe");
            document.body.appendChild(frame);
            const plain = new Set(Object.getOwnPropertyNames(frame.contentWindow));
            const added = Object.getOwnPropertyNames(window).filter((name) => !plain.has(name) && !/^\\d+$/.test(name));
            frame.remove();
            return added;""")
        self.session.navigate("kiln://localhost/splash")
        self.assertEqual(added, ["__KILN_INTERNALS__"])

    def test_calls_are_answered_or_rejected_with_the_exact_reason(self):
        cases = [
            ("nope", {}, ["rejected", "Command nope not found"]),
            ("plugin:nosleep|unblock", {}, ["rejected", "Command plugin:nosleep|unblock not allowed by ACL"]),
            ("plugin:window|show", {}, ["rejected", "Command plugin:window|show not allowed by ACL"]),
            # Started with "dev": the command line's parse fails, and the page hears why.
            ("plugin:cli|cli_matches", {},
             ["rejected", "invalid value 'dev' for '<endpoint>' [possible values: prod, uat, stg, qa]"]),
            ("plugin:window|is_visible", {}, ["resolved", True]),
        ]
        for command, args, outcome in cases:
            with self.subTest(command=command):
                self.assertEqual(self.session.execute_async(INVOKE, command, args), outcome)

    def test_a_frame_inside_the_page_has_no_way_to_the_host(self):
        self.session.execute("""
            const frame = document.createElement("iframe");
            frame.id = "other";
            frame.src = "data:text/html,<p>another origin</p>";
            frame.onload = () => { frame.dataset.loaded = "yes"; };
            document.body.appendChild(frame);""")
        harness.wait_until(lambda: self.session.execute(
            'return document.getElementById("other").dataset.loaded === "yes"'), 10, "the frame to load")
        self.session.switch_to_frame(0)
        try:
            self.assertEqual(self.session.execute("return typeof window.__KILN_INTERNALS__"), "undefined")
            # The channel's events reach nothing from here: no answer ever comes.
            self.assertIsNone(self.session.execute_async(RAW_CALL.replace("10000", "1500"),
                                                         '11\n{"cmd":"plugin:window|is_visible"}'))
        finally:
            self.session.switch_to_frame(None)
            self.session.execute('document.getElementById("other").remove(); return null')

    def test_malformed_calls_are_answered_with_an_error(self):
        cases = [
            ("7\nnot json", "invalid call: the message is not a JSON object"),
            ("8\n[]", "invalid call: the message is not a JSON object"),
            ('9\n{"args":{}}', "invalid call: no command name"),
            ('10\n{"cmd":"nope","args":5}', "invalid call: arguments must be a JSON object"),
        ]
        for detail, reason in cases:
            with self.subTest(detail=detail):
                # "0" marks a rejection in the channel's answer.
                self.assertEqual(self.session.execute_async(RAW_CALL, detail), "0" + reason)


class LifetimeTest(ProgramUnderTest):
    def test_stays_up_and_ends_with_status_0_when_the_driver_closes_it(self):
        # Past its whole start: the page has loaded and a call makes the round trip.
        self.session.wait_for("return document.readyState", "the page to finish loading", "complete")
        self.assertEqual(self.session.execute_async(INVOKE, "plugin:window|is_visible", {}), ["resolved", True])
        self.assertIsNone(self.driver.exit_status(), self.driver.exit_note())
        self.assertEqual(self.x11.windows_titled(TITLE), [self.window])
        self.assertEqual(self.session.title(), TITLE)

        self.session.delete()
        self.assertEqual(self.driver.wait_for_exit_status(), 0, self.driver.exit_note())
        harness.wait_until(lambda: not self.x11.windows_titled(TITLE, visible_only=False), 10,
                           "the window to be gone")


class ExitTest(ProgramUnderTest):
    def test_ends_with_the_status_the_page_asks_the_process_service_for(self):
        # Asked a moment later, so the driver's own answer is not cut off by the exit.
        self.session.execute(
            'setTimeout(() => window.__KILN_INTERNALS__.invoke("plugin:process|exit", { code: 7 }), 200); return null')
        self.assertEqual(self.driver.wait_for_exit_status(), 7, self.driver.exit_note())


if __name__ == "__main__":
    harness.require_private_bus()
    unittest.main()
