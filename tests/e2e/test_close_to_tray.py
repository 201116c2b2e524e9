"""Closing the window on a desktop with neither tray: the program runs on.

Openbox only: no StatusNotifierWatcher on the private bus and no XEmbed tray,
so building the tray icon fails and the program goes on without it. Needs
ZT_E2E_PROGRAM; CTest sets it.
"""

import unittest

import harness
import tray_support
from tray_support import TITLE


class NoTrayTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = harness.VirtualDisplay().start()
        cls.addClassCleanup(cls.display.stop)
        cls.desktop = tray_support.Desktop(cls.display)
        cls.addClassCleanup(cls.desktop.stop)
        cls.desktop.start_window_manager()
        cls.driver = harness.Driver(cls.display, harness.required_env("ZT_E2E_PROGRAM")).start()
        cls.addClassCleanup(cls.driver.stop)
        cls.x11 = cls.desktop.x11
        cls.session = cls.driver.start_program(["dev"])
        cls.addClassCleanup(lambda: cls.session.open and cls.session.delete())
        cls.window = cls.x11.wait_for_window(TITLE)

    def test_runs_without_an_icon_and_a_close_request_only_hides_the_window(self):
        self.assertFalse(self.desktop.has_system_tray())
        self.session.execute("window.__trayMarker = 'same document'; return null")
        self.desktop.close_request()
        harness.wait_until(lambda: not self.x11.windows_titled(TITLE), 10, "the close request to hide the window")
        self.assertEqual(len(self.x11.windows_titled(TITLE, visible_only=False)), 1)
        tray_support.holds(lambda: self.driver.exit_status() is None, 1.5, "the program running")
        self.assertEqual(self.session.execute("return window.__trayMarker"), "same document")


if __name__ == "__main__":
    harness.require_private_bus()
    unittest.main()
