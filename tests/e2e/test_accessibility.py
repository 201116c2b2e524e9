"""Every page a user can reach, checked with a real accessibility engine
(axe-core from the interface's npm packages) inside the real program's page,
signed out and signed in, with the account drawer open; and the drawer's
keyboard behaviour.

Needs ZT_E2E_PROGRAM and ZT_E2E_AXE (axe.min.js); CTest runs it under
dbus-run-session.
"""

import json
import os
import pathlib
import unittest

import harness

TITLE = "Zelk Trelvo"
SESSION_KEY = "zelk-trelvo.session"
SESSION = {"user": {"id": "u-1", "email": "ada@example.com", "name": "Ada"}, "service": "user-pool"}

# Runs axe in the page and reports the violations of impact serious or
# critical. Its source goes in as part of the WebDriver script, which the
# page's policy does not bind (the page itself may not evaluate strings).
RUN_AXE = """
const done = arguments[arguments.length - 1];
window.axe.run(document, { resultTypes: ["violations"] }).then(
  (results) => done(results.violations
      .filter((v) => v.impact === "serious" || v.impact === "critical")
      .map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.map((n) => n.target.join(" ")) }))),
  (error) => done([{ id: "axe failed", impact: String(error), nodes: [] }]));
"""


class AccessibilityTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        axe = os.environ.get("ZT_E2E_AXE", "")
        if not os.path.isfile(axe):
            raise harness.HarnessError("set ZT_E2E_AXE to axe.min.js (CTest does this)")
        cls.axe = pathlib.Path(axe).read_text()
        cls.display = harness.VirtualDisplay().start()
        cls.addClassCleanup(cls.display.stop)
        cls.driver = harness.Driver(cls.display, harness.required_env("ZT_E2E_PROGRAM")).start()
        cls.addClassCleanup(cls.driver.stop)
        cls.session = cls.driver.start_program()
        cls.addClassCleanup(lambda: cls.session.open and cls.session.delete())

    def wait_for(self, script, what, timeout=20):
        return harness.wait_until(lambda: self.session.execute(script), timeout, what)

    def wait_for_path(self, path, timeout=30):
        self.wait_for(f"return location.pathname === {json.dumps(path)}", f"the page to show {path}", timeout)

    def assert_no_serious_violations(self, where):
        violations = self.session.execute_async(self.axe + "\n" + RUN_AXE)
        self.assertEqual(violations, [], f"{where}: {json.dumps(violations, indent=1)}")

    def sign_in(self):
        self.session.execute(f"localStorage.setItem({json.dumps(SESSION_KEY)}, {json.dumps(json.dumps(SESSION))});"
                             "location.assign('/splash');")
        self.wait_for_path("/")
        self.wait_for("return document.querySelector('.top-bar__account') !== null", "the account button")

    def sign_out(self):
        self.session.execute(f"localStorage.removeItem({json.dumps(SESSION_KEY)})")

    def test_every_page_signed_out_and_signed_in(self):
        self.wait_for_path("/login")
        self.wait_for("return document.querySelector('form') !== null", "the sign-in form")
        self.assert_no_serious_violations("/login")

        # An address that names no page: the not-found page, not a blank window.
        self.session.execute("location.assign('/no/such/page')")
        self.wait_for("return document.body.innerText.includes('Page not found')", "the not-found page")
        self.assertEqual(self.session.execute("return location.pathname"), "/no/such/page")
        self.assert_no_serious_violations("the not-found page")

        self.sign_in()
        self.assert_no_serious_violations("/")
        self.session.execute("document.querySelector('.top-bar__account').click()")
        self.wait_for("return document.querySelector('[role=dialog]') !== null", "the account drawer")
        self.assert_no_serious_violations("/ with the account drawer open")
        self.session.execute("document.activeElement.dispatchEvent("
                             "new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}))")
        self.wait_for("return document.querySelector('[role=dialog]') === null", "the drawer to close")

        self.session.execute("location.assign('/projects')")
        self.wait_for("return document.querySelector('h1')?.textContent === 'Projects'", "the projects page")
        self.assert_no_serious_violations("/projects")

        # A direct load of a folder address shows that folder.
        self.session.execute("location.assign('/projects/p-7/assets/f-9')")
        self.wait_for("return document.querySelector('h1')?.textContent === 'Folder'", "the folder page")
        self.wait_for("return document.querySelector('.breadcrumbs')?.innerText.includes('f-9')",
                      "the folder's own breadcrumbs")
        self.assertEqual(self.session.execute("return location.pathname"), "/projects/p-7/assets/f-9")
        self.assert_no_serious_violations("a folder page")
        self.sign_out()

    def test_the_account_drawer_is_modal_for_the_keyboard(self):
        self.sign_in()
        self.session.execute("document.querySelector('.top-bar__account').focus();"
                             "document.querySelector('.top-bar__account').click()")
        inside = "return document.querySelector('[role=dialog]')?.contains(document.activeElement) === true"
        self.wait_for(inside, "the drawer to take the focus")

        # Tab and Shift+Tab go round inside the drawer, never out of it.
        for shift in (False, True):
            for _ in range(8):
                self.session.execute(
                    "document.activeElement.dispatchEvent(new KeyboardEvent('keydown',"
                    f" {{key: 'Tab', shiftKey: {json.dumps(shift)}, bubbles: true, cancelable: true}}))")
                self.assertTrue(self.session.execute(inside), "the focus left the drawer")

        self.session.execute("document.activeElement.dispatchEvent("
                             "new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}))")
        self.wait_for("return document.querySelector('[role=dialog]') === null", "the drawer to close")
        self.wait_for("return document.activeElement === document.querySelector('.top-bar__account')",
                      "the focus to return to the account button")
        self.sign_out()

    def test_text_in_fields_and_error_messages_can_be_selected(self):
        self.sign_out()
        self.session.execute("location.assign('/login')")
        self.wait_for("return document.querySelector('form') !== null", "the sign-in form")
        self.session.execute("document.querySelector('form button[type=submit]').click()")
        self.wait_for("return document.querySelector('.form__error') !== null", "the sign-in error")
        styles = self.session.execute(
            "return ['input[name=email]', '.form__error'].map((s) =>"
            " getComputedStyle(document.querySelector(s)).getPropertyValue('-webkit-user-select'))")
        self.assertEqual(styles, ["text", "text"])


if __name__ == "__main__":
    harness.require_private_bus()
    unittest.main()
