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

# The page's heading and whether the account button (shown to a signed-in user) is there.
START_PAGE = """
return [document.querySelector("h1")?.textContent ?? null,
        [...document.querySelectorAll("button")].some((b) => b.textContent.includes("Account"))];
"""


class MainRoadCase(harness.ProgramCase):
    TITLE = TITLE

    def wait_for_path(self, path, timeout=20):
        self.session.wait_for("return location.pathname", f"the page to show {path}", path, timeout)


class MainRoadTest(MainRoadCase):
    def test_nobody_signed_in_then_a_session_reaches_the_start_page(self):
        # Nobody signed in: the splash page hands over to the sign-in page.
        self.wait_for_path("/login")
        self.x11.wait_for_geometry(self.window, width=1200, height=700)
        harness.wait_until(lambda: self.x11.is_resizable(self.window), 10, "a resizable sign-in window")
        self.assertFalse(self.x11.is_decorated(self.window))
        self.session.wait_for("return document.querySelector('form input[type=password]') !== null",
                              "the sign-in form")

        # With a session kept from an earlier start, the splash page signs in.
        self.session.execute(f"localStorage.setItem({json.dumps(SESSION_KEY)}, {json.dumps(json.dumps(SESSION))});"
                             "location.assign('/splash');")
        self.wait_for_path("/", timeout=30)
        harness.wait_until(lambda: self.x11.is_decorated(self.window), 10, "decorations")
        self.assertTrue(self.x11.is_resizable(self.window))
        # The signed-in start page itself, with the account of the kept session.
        self.session.wait_for(START_PAGE, "the start page of a signed-in user", ["Uploads", True])


class ServedPolicyTest(MainRoadCase):
    def test_pages_refuse_code_from_strings_while_the_interface_works(self):
        # Whether still on the splash page or already past it: every page has the policy.
        self.assertTrue(self.session.url().startswith("kiln://localhost/"), self.session.url())
        outcome, directive = self.session.execute_async(EVAL_IN_PAGE)
        self.assertEqual(outcome, "EvalError")
        self.assertEqual(directive, "script-src")
        # The interface itself still runs: it leaves the splash page on its own and shows the sign-in form.
        self.wait_for_path("/login")
        self.session.wait_for("return document.querySelector('form input[type=password]') !== null",
                              "the sign-in form")


if __name__ == "__main__":
    harness.require_private_bus()
    unittest.main()
