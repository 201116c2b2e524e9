"""The program with its real interface: from the splash page to sign-in or to
the signed-in start page, and the policy the pages are served with.

Needs ZT_E2E_PROGRAM; CTest runs it under dbus-run-session.
"""

import json
import unittest

import harness

TITLE = "Zelk Trelvo"
SESSION_KEY = "zelk-trelvo.session"
SESSION = {"user": {"id": "u-1", "email": "ada@example.com", "name": "Ada"}, "service": "user-pool"}

# Asks the page itself to run code from a string, the way page code would, and
# reports what happened; the policy's own violation report is awaited too.
EVAL_IN_PAGE = """
const done = arguments[0];
const report = new Promise((resolve) =>
  document.addEventListener("securitypolicyviolation", (e) => resolve(e.violatedDirective), { once: true }));
let outcome;
try { outcome = String(Function("return 41 + 1")()); } catch (error) { outcome = error.name; }
Promise.race([report, new Promise((resolve) => setTimeout(() => resolve(null), 3000))])
  .then((directive) => done([outcome, directive]));
"""


class MainRoadCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = harness.VirtualDisplay().start()
        cls.addClassCleanup(cls.display.stop)
        cls.driver = harness.Driver(cls.display, harness.required_env("ZT_E2E_PROGRAM")).start()
        cls.addClassCleanup(cls.driver.stop)
        cls.x11 = harness.X11(cls.display)
        cls.session = cls.driver.start_program()
        cls.addClassCleanup(lambda: cls.session.open and cls.session.delete())
        cls.window = cls.x11.wait_for_window(TITLE)

    def wait_for_path(self, path, timeout=20):
        harness.wait_until(lambda: self.session.execute("return location.pathname") == path, timeout,
                           f"the page to show {path}")

    def wait_for_geometry(self, width, height):
        harness.wait_until(lambda: (g := self.x11.geometry(self.window))["width"] == width and g["height"] == height,
                           10, f"the window to become {width}x{height}")


class MainRoadTest(MainRoadCase):
    def test_nobody_signed_in_then_a_session_reaches_the_start_page(self):
        # Nobody signed in: the splash page hands over to the sign-in page.
        self.wait_for_path("/login")
        self.wait_for_geometry(1200, 700)
        self.assertTrue(self.x11.is_resizable(self.window))
        self.assertFalse(self.x11.is_decorated(self.window))

        # With a session kept from an earlier start, the splash page signs in.
        self.session.execute(f"localStorage.setItem({json.dumps(SESSION_KEY)}, {json.dumps(json.dumps(SESSION))});"
                             "location.assign('/splash');")
        self.wait_for_path("/", timeout=30)
        harness.wait_until(lambda: self.x11.is_decorated(self.window), 10, "decorations")
        self.assertTrue(self.x11.is_resizable(self.window))
        self.assertEqual(self.session.execute("return document.title"), TITLE)


class ServedPolicyTest(MainRoadCase):
    def test_pages_refuse_code_from_strings_while_the_interface_works(self):
        self.assertEqual(self.session.url(), "kiln://localhost/splash")
        outcome, directive = self.session.execute_async(EVAL_IN_PAGE)
        self.assertEqual(outcome, "EvalError")
        self.assertEqual(directive, "script-src")
        # The interface itself still runs: it has left the splash page on its own.
        self.wait_for_path("/login")
        self.assertTrue(self.session.execute("return document.querySelector('form') !== null"))


if __name__ == "__main__":
    harness.require_private_bus()
    unittest.main()
