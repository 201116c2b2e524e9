"""Desktop pieces for the tray tests: a window manager, an XEmbed tray and looks
at the program's popup menus. Debian's openbox, trayer, wmctrl and xdotool.
"""

import ctypes
import ctypes.util
import os
import re
import subprocess
import time
import unittest

import harness
import sni_watcher

TITLE = "Zelk Trelvo"
PROGRAM_CLASS = "zelk-trelvo"


def holds(condition, seconds, what):
    """Checks that `condition` stays true for `seconds`: for what must not happen."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not condition():
            raise harness.HarnessError(f"{what} stopped holding")
        time.sleep(0.05)


class Desktop:
    """Background programs on one display, ended with their process groups."""

    def __init__(self, display):
        self.display = display
        self.env = dict(os.environ, DISPLAY=display.name)
        self.x11 = harness.X11(display)
        self.processes = []

    def _start(self, command, ready, what, timeout=15):
        """Starts `command` until `ready()`. Xvfb resets itself when its last client
        leaves and refuses connections meanwhile, so a first client may be turned away."""
        deadline = time.monotonic() + timeout
        while True:
            process = subprocess.Popen(command, env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, start_new_session=True)
            self.processes.append(process)

            def up():
                return ready() or process.poll() is not None

            harness.wait_until(up, max(deadline - time.monotonic(), 0.1), what)
            if process.poll() is None:
                return process
            self.processes.remove(process)
            process.wait()
            if time.monotonic() > deadline:
                raise harness.HarnessError(f"{command[0]} kept ending at start waiting for {what}")

    def stop(self):
        for process in reversed(self.processes):
            harness._stop_group(process)
        self.processes = []

    def start_window_manager(self):
        self._start(["openbox", "--sm-disable", "--config-file", "/dev/null"],
                    lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self._root_property("_NET_SUPPORTING_WM_CHECK"),
                    "openbox to manage the display")

    def start_xembed_tray(self):
        self._start(["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
                     "--heighttype", "pixel", "--height", "24", "--SetDockType", "false", "--transparent", "false"],
                    self.has_system_tray, "trayer to own the system tray selection")

    def _root_property(self, name):
        return self.x11._run("xprop", "-root", name, check=False).stdout

    def has_system_tray(self):
        return _selection_owner(self.display.name, b"_NET_SYSTEM_TRAY_S0") != 0

    def embedded_icons(self):
        """The program's windows inside trayer's panel."""
        panels = self.x11._run("xdotool", "search", "--class", "^trayer$", check=False).stdout.split()
        icons = []
        for panel in panels:
            tree = self.x11._run("xwininfo", "-tree", "-id", panel, check=False).stdout
            icons += [int(m[1], 16) for m in re.finditer(r"^\s+(0x[0-9a-f]+) \S+: \(\"zelk-trelvo\"", tree, re.M)]
        return icons

    def popup_menus(self):
        """The program's visible popup menus."""
        found = self.x11._run("xdotool", "search", "--onlyvisible", "--class", f"^{PROGRAM_CLASS}$",
                              check=False).stdout.split()
        return [int(w) for w in found
                if "_NET_WM_WINDOW_TYPE_POPUP_MENU" in self.x11._run("xprop", "-id", w, "_NET_WM_WINDOW_TYPE",
                                                                       check=False).stdout]

    def close_request(self, title=TITLE):
        """The window manager's close, as the title bar's close button sends it."""
        self.x11._run("wmctrl", "-c", title)

    def active_window(self):
        out = self.x11._run("xdotool", "getactivewindow", check=False).stdout.strip()
        return int(out) if out else None

    def is_minimised(self, window):
        return "_NET_WM_STATE_HIDDEN" in self.x11._run("xprop", "-id", str(window), "_NET_WM_STATE",
                                                        check=False).stdout


def _selection_owner(display_name, selection):
    xlib = ctypes.CDLL(ctypes.util.find_library("X11"))
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XGetSelectionOwner.restype = ctypes.c_ulong
    xlib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = xlib.XOpenDisplay(display_name.encode())
    if not connection:
        raise harness.HarnessError(f"cannot open display {display_name}")
    try:
        return xlib.XGetSelectionOwner(connection, xlib.XInternAtom(connection, selection, 0))
    finally:
        xlib.XCloseDisplay(connection)


def default_icon_argb():
    """The default window icon's pixels as the tray protocol carries them: ARGB, big-endian."""
    path = os.environ.get("ZT_E2E_ICON_RGBA")
    if not path or not os.path.isfile(path):
        raise harness.HarnessError("set ZT_E2E_ICON_RGBA to the build's default icon pixels (CTest does this)")
    with open(path, "rb") as file:
        rgba = file.read()
    return bytes(b for i in range(0, len(rgba), 4) for b in (rgba[i + 3], rgba[i], rgba[i + 1], rgba[i + 2]))


class ProgramOnDesktop(unittest.TestCase):
    """The program, driven over WebDriver, on a display with openbox and the trays a case asks for."""

    WATCHER = False      # a StatusNotifierWatcher of the test's own on the session bus
    XEMBED_TRAY = False  # trayer

    @classmethod
    def setUpClass(cls):
        cls.display = harness.VirtualDisplay().start()
        cls.addClassCleanup(cls.display.stop)
        cls.desktop = Desktop(cls.display)
        cls.addClassCleanup(cls.desktop.stop)
        cls.desktop.start_window_manager()
        if cls.XEMBED_TRAY:
            cls.desktop.start_xembed_tray()
        if cls.WATCHER:
            cls.watcher = sni_watcher.Watcher().start()
            cls.addClassCleanup(cls.watcher.stop)
        cls.driver = harness.Driver(cls.display, harness.required_env("ZT_E2E_PROGRAM")).start()
        cls.addClassCleanup(cls.driver.stop)
        cls.x11 = cls.desktop.x11
        # An environment the interface does not know keeps the page blank and the window as configured.
        cls.session = cls.driver.start_program(["dev"])
        cls.addClassCleanup(lambda: cls.session.open and cls.session.delete())
        cls.window = cls.x11.wait_for_window(TITLE)

    def is_shown(self):
        return self.x11.windows_titled(TITLE) == [self.window]

    def hide_by_close_request(self):
        self.desktop.close_request()
        harness.wait_until(lambda: not self.x11.windows_titled(TITLE), 10, "the close request to hide the window")

    def mark_page(self):
        """Marks the loaded document, so a reload would show."""
        self.session.execute("window.__trayMarker = 'same document'; return null")

    def assert_same_page(self):
        self.assertEqual(self.session.execute("return window.__trayMarker"), "same document")

    def assert_running(self):
        self.assertIsNone(self.driver.exit_status(), self.driver.exit_note())
