"""The web view's own context menu shows only in editable fields.

A menu is a window of its own on the display, so the test looks for one the
way the window system sees it. The engine asks the host for its menu while it
handles the right click, before any later message of the page: once the page
has seen the click and a call to the host has been answered, a menu would be
on the screen.

Needs ZT_E2E_PROGRAM; CTest runs it under dbus-run-session.
"""

import re
import unittest

import harness
from backend_cases import BRIDGE_ANSWERS, TITLE, ProgramCase

ADD_FIELD = """
const field = document.createElement("textarea");
field.style.cssText = "position: fixed; left: 20px; top: 20px; width: 200px; height: 100px";
document.body.appendChild(field);
window.menus = [];
document.addEventListener("contextmenu", (event) => window.menus.push(event.target.tagName));
return null;
"""

class ContextMenuTest(ProgramCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.session.execute(ADD_FIELD)

    def popups(self):
        """The windows on screen other than the program's window."""
        tree = self.x11._run("xwininfo", "-root", "-children").stdout
        shown = []
        for window in re.findall(r"^\s+(0x[0-9a-f]+) ", tree, re.MULTILINE):
            if int(window, 16) == self.window:
                continue
            if "IsViewable" in self.x11._run("xwininfo", "-id", window, check=False).stdout:
                shown.append(window)
        return shown

    def right_click(self, x, y):
        geometry = self.x11.geometry(self.window)
        self.x11._run("xdotool", "mousemove", str(geometry["x"] + x), str(geometry["y"] + y), "click", "3")

    def test_a_right_click_shows_a_menu_only_in_an_editable_field(self):
        self.right_click(60, 60)
        harness.wait_until(self.popups, 10, "the menu of the editable field")
        self.x11._run("xdotool", "key", "Escape")
        harness.wait_until(lambda: not self.popups(), 10, "the menu to close")

        self.right_click(600, 400)
        harness.wait_until(lambda: len(self.session.execute("return window.menus")) == 2, 10,
                           "the page to see the right click")
        self.assertNotEqual(self.session.execute("return window.menus")[1], "TEXTAREA")
        self.assertEqual(self.session.execute_async(BRIDGE_ANSWERS), TITLE)
        self.assertEqual(self.popups(), [])


if __name__ == "__main__":
    harness.require_private_bus()
    unittest.main()
