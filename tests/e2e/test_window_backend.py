"""What the window reports: the 24 window queries from the real program's page,
a size asked for but not yet confirmed, and window events as a probe
application over the same backend receives them.

Needs ZT_E2E_PROGRAM and ZT_E2E_PROBE; CTest runs it under dbus-run-session.
"""

import unittest

import harness
from backend_cases import TITLE, ProbeCase, ProgramCase

# Runs every call in one go and returns each outcome by its command.
INVOKE_ALL = """
const [calls, done] = arguments;
const bridge = window.__KILN_INTERNALS__;
Promise.all(calls.map(([command, args]) => bridge.invoke(command, args).then(
  (value) => ["resolved", value], (reason) => ["rejected", String(reason)])))
  .then((outcomes) => done(outcomes));
"""

QUERIES = ["available_monitors", "current_monitor", "cursor_position", "get_all_windows", "inner_position",
           "inner_size", "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen",
           "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible",
           "monitor_from_point", "outer_position", "outer_size", "primary_monitor", "scale_factor", "theme",
           "title"]


def invoke_all(session, calls):
    outcomes = session.execute_async(INVOKE_ALL, calls)
    return dict(zip([command for command, _ in calls], outcomes))


def is_monitor(value):
    return (isinstance(value, dict) and value["size"] == {"width": 1280, "height": 800}
            and value["position"] == {"x": 0, "y": 0} and value["scaleFactor"] == 1
            and value["workArea"]["size"]["width"] <= 1280)


class WindowQueriesTest(ProgramCase):
    def test_every_granted_query_answers_what_the_window_system_shows(self):
        self.x11._run("xdotool", "mousemove", "123", "234")
        harness.wait_until(lambda: "x:123" in self.x11._run("xdotool", "getmouselocation").stdout, 10,
                           "the pointer to move")
        geometry = self.x11.geometry(self.window)
        calls = [(f"plugin:window|{name}", {"x": 10, "y": 10} if name == "monitor_from_point" else {})
                 for name in QUERIES]
        answers = {command.split("|")[1]: outcome for command, outcome in invoke_all(self.session, calls).items()}
        for name, outcome in answers.items():
            with self.subTest(query=name):
                self.assertEqual(outcome[0], "resolved", outcome)
        value = {name: outcome[1] for name, outcome in answers.items()}
        position = {"x": geometry["x"], "y": geometry["y"]}
        size = {"width": geometry["width"], "height": geometry["height"]}
        expected = {
            "cursor_position": {"x": 123, "y": 234},
            "get_all_windows": ["main"],
            "inner_position": position,
            "outer_position": position,  # no frame without a window manager
            "inner_size": size,
            "outer_size": size,
            "is_closable": True, "is_decorated": False, "is_enabled": True, "is_fullscreen": False,
            "is_maximizable": True, "is_maximized": False, "is_minimizable": True, "is_minimized": False,
            "is_resizable": False, "is_visible": True, "scale_factor": 1, "title": TITLE,
        }
        for name, wanted in expected.items():
            with self.subTest(query=name):
                self.assertEqual(value[name], wanted)
        self.assertIn(value["is_focused"], (True, False))
        self.assertIn(value["theme"], ("light", "dark"))
        for name in ("current_monitor", "primary_monitor", "monitor_from_point"):
            with self.subTest(query=name):
                self.assertTrue(is_monitor(value[name]), value[name])
        self.assertEqual(len(value["available_monitors"]), 1)
        self.assertTrue(is_monitor(value["available_monitors"][0]), value["available_monitors"])
        off_screen = invoke_all(self.session, [("plugin:window|monitor_from_point", {"x": -50, "y": 10})])
        self.assertEqual(list(off_screen.values()), [["resolved", None]])


class PendingSizeTest(ProgramCase):
    def test_a_size_asked_for_is_what_the_size_query_answers_before_the_window_system_confirms_it(self):
        self.assertEqual(self.x11.geometry(self.window)["height"], 670)
        # Both calls leave the page in one turn: the query runs right after
        # the resize was asked for, before the window system can answer it.
        answers = invoke_all(self.session, [("login", {}), ("plugin:window|inner_size", {}),
                                   ("plugin:window|outer_size", {})])
        self.assertEqual(answers["login"], ["resolved", None])
        self.assertEqual(answers["plugin:window|inner_size"], ["resolved", {"width": 1200, "height": 700}])
        self.assertEqual(answers["plugin:window|outer_size"], ["resolved", {"width": 1200, "height": 700}])
        harness.wait_until(lambda: self.x11.geometry(self.window)["height"] == 700, 10, "the window to be 700 high")
        self.assertEqual(invoke_all(self.session, [("plugin:window|inner_size", {})])["plugin:window|inner_size"],
                         ["resolved", {"width": 1200, "height": 700}])


class WindowEventsTest(ProbeCase):
    def events(self):
        text = self.log()
        return [line.split(" ", 1)[1] for line in text.splitlines() if line.startswith("window-event ")]

    def wait_for_event(self, event):
        harness.wait_until(lambda: event in self.events(), 10, f"the window event {event!r}")

    def test_resizes_moves_and_focus_changes_reach_the_handlers(self):
        self.x11._run("xdotool", "windowsize", str(self.window), "700", "450")
        self.wait_for_event("resized 700x450")
        self.x11._run("xdotool", "windowmove", str(self.window), "50", "60")
        self.wait_for_event("moved 50,60")

        # Focus to the screen itself, with the pointer outside the window (or
        # the window keeps the focus that follows the pointer), then back.
        self.x11._run("xdotool", "mousemove", "1270", "790")
        root = self.x11._run("xwininfo", "-root").stdout.split("Window id: ")[1].split()[0]
        self.x11._run("xdotool", "windowfocus", root)
        self.wait_for_event("unfocused")
        self.x11._run("xdotool", "windowfocus", str(self.window))
        harness.wait_until(lambda: self.events()[-1] == "focused", 10, "the window event 'focused' again")
        self.assertNotIn("close_requested", self.events())


if __name__ == "__main__":
    harness.require_private_bus()
    unittest.main()
