"""The tray icon in an XEmbed system tray (Debian's trayer), under openbox.

No StatusNotifierWatcher is on the private session bus, so the program falls
back to the X11 system tray. Needs ZT_E2E_PROGRAM; CTest sets it.
"""

import unittest

import harness
import tray_support


class XembedCase(tray_support.ProgramOnDesktop):
    XEMBED_TRAY = True

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        icons = harness.wait_until(cls.desktop.embedded_icons, 20, "the tray to embed the program's icon")
        if len(icons) != 1:
            raise harness.HarnessError(f"expected one embedded icon, found {icons}")
        cls.icon = icons[0]

    def click_icon(self, button):
        geometry = self.x11.geometry(self.icon)
        self.x11._run("xdotool", "mousemove", "--window", str(self.icon), str(geometry["width"] // 2),
                      str(geometry["height"] // 2), "click", str(button))


class XembedTrayTest(XembedCase):
    def test_icon_is_embedded_and_a_left_click_shows_the_hidden_window(self):
        geometry = self.x11.geometry(self.icon)
        self.assertGreaterEqual(min(geometry["width"], geometry["height"]), 16, geometry)
        before = self.x11.geometry(self.window)
        self.hide_by_close_request()
        self.assert_running()
        self.assertEqual(self.desktop.embedded_icons(), [self.icon])

        self.click_icon(1)
        harness.wait_until(self.is_shown, 10, "a left click on the icon to show the window")
        self.assertEqual(self.x11.geometry(self.window), before)
        # A left click opens no menu.
        self.assertEqual(self.desktop.popup_menus(), [])


    def test_a_double_click_shows_the_hidden_window_once(self):
        before = self.x11.geometry(self.window)
        self.hide_by_close_request()
        geometry = self.x11.geometry(self.icon)
        self.x11._run("xdotool", "mousemove", "--window", str(self.icon), str(geometry["width"] // 2),
                      str(geometry["height"] // 2), "click", "--repeat", "2", "--delay", "80", "1")
        harness.wait_until(self.is_shown, 10, "the first press to show the window")
        tray_support.holds(lambda: self.is_shown() and self.x11.geometry(self.window) == before
                           and not self.desktop.popup_menus(), 1.5, "one shown window in its place, no menu")


class XembedQuitTest(XembedCase):
    def test_right_click_opens_the_menu_and_quit_ends_with_0(self):
        self.click_icon(3)
        menu = harness.wait_until(self.desktop.popup_menus, 10, "a right click to open the tray menu")[0]
        geometry = self.x11.geometry(menu)
        # The menu's one entry fills it.
        self.x11._run("xdotool", "mousemove", str(geometry["x"] + geometry["width"] // 2),
                      str(geometry["y"] + geometry["height"] // 2), "click", "1")
        self.assertEqual(self.driver.wait_for_exit_status(), 0, self.driver.exit_note())
        self.session.open = False


if __name__ == "__main__":
    harness.require_private_bus()
    unittest.main()
