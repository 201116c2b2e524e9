"""Closing the window on a desktop with neither tray: the program runs on.

Openbox only: no StatusNotifierWatcher on the private bus and no XEmbed tray,
so building the tray icon fails and the program goes on without it. Needs
ZT_E2E_PROGRAM; CTest sets it.
"""

import unittest

import harness
import tray_support
from tray_support import TITLE


class NoTrayTest(tray_support.ProgramOnDesktop):
    def test_runs_without_an_icon_and_a_close_request_only_hides_the_window(self):
        self.assertFalse(self.desktop.has_system_tray())
        self.mark_page()
        self.hide_by_close_request()
        self.assertEqual(len(self.x11.windows_titled(TITLE, visible_only=False)), 1)
        tray_support.holds(lambda: self.driver.exit_status() is None, 1.5, "the program running")
        self.assert_same_page()


if __name__ == "__main__":
    harness.require_private_bus()
    unittest.main()
