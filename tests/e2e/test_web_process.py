"""When the window's web process dies, the page comes back in a new one; when
it dies again at once, an error page offers Relaunch and Close.

The driver drops its session when the page's process dies, so what happens
next is seen from outside: the probe application logs its page's calls, and
the error page is worked with the keyboard.

Needs ZT_E2E_PROBE; CTest runs it under dbus-run-session.
"""

import os
import pathlib
import signal
import unittest

import harness

PROBE_TITLE = "backend probe"


def children(pid):
    found = []
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            found.append(int(entry.name))
    return found


def name_of(pid):
    try:
        return pathlib.Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return ""


class WebProcessTest(unittest.TestCase):
    def setUp(self):
        self.display = harness.VirtualDisplay().start()
        self.addCleanup(self.display.stop)
        self.program = harness.required_env("ZT_E2E_PROBE")
        self.driver = harness.Driver(self.display, self.program).start()
        self.addCleanup(self.driver.stop)
        self.x11 = harness.X11(self.display)
        self.driver.start_program()
        self.window = self.x11.wait_for_window(PROBE_TITLE)
        self.wait_for_answers(1)

    def log(self):
        return self.driver.program_log_file.read_text(errors="replace")

    def wait_for_answers(self, count):
        # The page's second call goes out only once its first was answered.
        harness.wait_until(lambda: self.log().count("page called hello_again\n") >= count, 30,
                           f"the page to have been answered {count} time(s)")

    def program_pid(self):
        # The driver runs record_exit.sh, which runs the program.
        def find(pid):
            for child in children(pid):
                try:
                    if os.readlink(f"/proc/{child}/exe") == os.path.realpath(self.program):
                        return child
                except OSError:
                    pass
                if found := find(child):
                    return found
            return None
        return find(self.driver.process.pid)

    def web_process(self):
        pids = [pid for pid in children(self.program_pid()) if name_of(pid).startswith("WebKitWebProces")]
        return pids[0] if len(pids) == 1 else None

    def kill_web_process(self, other_than=None):
        victim = harness.wait_until(lambda: (pid := self.web_process()) != other_than and pid, 20,
                                    "a new web process of the program")
        os.kill(victim, signal.SIGKILL)
        return victim

    def test_the_page_comes_back_when_its_web_process_is_killed(self):
        killed = self.kill_web_process()
        self.wait_for_answers(2)
        self.assertIn("web process of window main crashed; reloading kiln://localhost/", self.log())
        self.assertNotIn(self.web_process(), (None, killed))
        self.assertIsNone(self.driver.exit_status(), self.driver.exit_note())

    def test_a_second_death_at_once_shows_an_error_page_whose_close_ends_the_program(self):
        first = self.kill_web_process()
        # Once the reloaded page runs (killing a web process still starting
        # up takes the engine down with it).
        self.wait_for_answers(2)
        self.kill_web_process(other_than=first)
        harness.wait_until(lambda: "again at once; showing the error page" in self.log(), 20,
                           "the program to give up reloading")
        # Close has the focus on the error page; Return presses it once the page is there.
        self.x11._run("xdotool", "windowfocus", "--sync", str(self.window))

        def closed():
            if self.driver.exit_status() is None:
                self.x11._run("xdotool", "key", "Return", check=False)
            return self.driver.exit_status() is not None

        harness.wait_until(closed, 30, "the error page's Close to end the program")
        self.assertEqual(self.driver.exit_status(), 0, self.driver.exit_note())


if __name__ == "__main__":
    harness.require_private_bus()
    unittest.main()
