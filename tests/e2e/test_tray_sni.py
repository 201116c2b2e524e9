"""The tray icon on a StatusNotifierWatcher of the test's own, under openbox.

The test plays the desktop's panel on the private session bus: it owns the
watcher name, reads the item the program registers, activates it and drives
its exported menu. Needs ZT_E2E_PROGRAM and ZT_E2E_ICON_RGBA (CTest sets
both) and Debian's python3-gi, openbox, wmctrl and xdotool.
"""

import unittest

import harness
import tray_support


class SniCase(tray_support.ProgramOnDesktop):
    WATCHER = True

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.item = cls.watcher.wait_for_item()
        cls.properties = cls.watcher.item_properties(cls.item)


class SniTrayTest(SniCase):
    def test_item_shows_the_default_window_icon_and_offers_its_menu(self):
        # Registered once, by the peer that owns the item's name.
        (sender, service), = self.watcher.registered()
        self.assertEqual(service, self.item)
        self.assertEqual(self.watcher.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                           "GetNameOwner", "s", [self.item], "(s)"), (sender,))
        self.assertTrue(self.item.startswith("org.kde.StatusNotifierItem-"), self.item)
        pixmaps = self.properties["IconPixmap"]
        self.assertEqual([(w, h) for w, h, _ in pixmaps], [(16, 16)])
        self.assertEqual(bytes(pixmaps[0][2]), tray_support.default_icon_argb())
        self.assertEqual(self.properties["Status"], "Active")
        self.assertFalse(self.properties["ItemIsMenu"])
        self.assertNotEqual(self.properties["Menu"], "/")

    def test_menu_holds_exactly_the_quit_entry_and_context_menu_opens_it(self):
        _, (_, _, entries) = self.watcher.menu_layout(self.item, self.properties["Menu"])
        self.assertEqual(len(entries), 1, entries)
        _, entry, children = entries[0]
        self.assertEqual(entry["label"], "Quit Zelk Trelvo")
        self.assertTrue(entry.get("enabled", True))
        self.assertTrue(entry.get("visible", True))
        self.assertNotIn("shortcut", entry)
        self.assertEqual(children, [])

        self.watcher.context_menu(self.item, 300, 200)
        menu = harness.wait_until(self.desktop.popup_menus, 10, "the context menu to open")[0]
        geometry = self.x11.geometry(menu)
        self.assertEqual((geometry["x"], geometry["y"]), (300, 200))
        self.x11._run("xdotool", "key", "Escape")
        harness.wait_until(lambda: not self.desktop.popup_menus(), 10, "Escape to close the menu")
        self.assert_running()

    def test_close_hides_and_activation_brings_back_the_same_page_size_and_place(self):
        self.mark_page()
        before = self.x11.geometry(self.window)
        self.hide_by_close_request()
        # Still running, the page still loaded and the icon still in the tray.
        self.assert_running()
        self.assert_same_page()
        self.assertEqual(self.watcher.item_properties(self.item)["Status"], "Active")

        self.watcher.activate(self.item, 5, 5)
        harness.wait_until(self.is_shown, 10, "activation to show the window")
        harness.wait_until(lambda: self.desktop.active_window() == self.window, 10, "the window to have the focus")
        self.assertEqual(self.x11.geometry(self.window), before)
        self.assert_same_page()
        self.assertEqual(self.session.url(), "kiln://localhost/splash")

        # A second activation of a shown window adds nothing.
        self.watcher.activate(self.item, 5, 5)
        self.watcher.activate(self.item, 5, 5)
        tray_support.holds(lambda: self.is_shown() and self.x11.geometry(self.window) == before
                           and self.desktop.active_window() == self.window, 1.5,
                           "one shown, focused window in its place")
        self.assert_same_page()

    def test_activation_leaves_a_minimised_window_minimised(self):
        self.x11._run("xdotool", "windowminimize", str(self.window))
        harness.wait_until(lambda: self.desktop.is_minimised(self.window), 10, "the window to be minimised")
        self.watcher.activate(self.item, 5, 5)
        tray_support.holds(lambda: self.desktop.is_minimised(self.window), 1.5, "the window being minimised")
        # Brought back for the tests after this one.
        self.x11._run("xdotool", "windowactivate", str(self.window))
        harness.wait_until(lambda: not self.desktop.is_minimised(self.window), 10, "the window to be restored")


class SniQuitTest(SniCase):
    def test_menu_events_other_than_clicking_quit_do_nothing_and_quit_ends_with_0(self):
        menu = self.properties["Menu"]
        _, (root, _, entries) = self.watcher.menu_layout(self.item, menu)
        quit_id = entries[0][0]
        self.watcher.menu_event(self.item, menu, root)
        self.watcher.menu_event(self.item, menu, quit_id, "hovered")
        tray_support.holds(lambda: self.driver.exit_status() is None and self.is_shown(), 1.5,
                           "the program running with its window")
        self.watcher.menu_event(self.item, menu, quit_id)
        self.assertEqual(self.driver.wait_for_exit_status(), 0, self.driver.exit_note())
        self.session.open = False


if __name__ == "__main__":
    harness.require_private_bus()
    unittest.main()
