"""What the tests of the GTK backend share: a program started once per test
class, in its window on a display of its own.
"""

import unittest

import harness

TITLE = "Zelk Trelvo"
PROBE_TITLE = "backend probe"

# Answers the window's title through the bridge, or why not.
BRIDGE_ANSWERS = """
const done = arguments[0];
window.__KILN_INTERNALS__.invoke("plugin:window|title").then(done, (reason) => done("rejected: " + reason));
"""


class ProgramCase(unittest.TestCase):
    """The real program by default, started with an environment the interface
    does not know ("dev"), so its page stays blank and only the test acts."""

    PROGRAM_VARIABLE = "ZT_E2E_PROGRAM"
    WINDOW_TITLE = TITLE
    ARGS = ["dev"]

    @classmethod
    def program_args(cls):
        return cls.ARGS

    @classmethod
    def setUpClass(cls):
        cls.display = harness.VirtualDisplay().start()
        cls.addClassCleanup(cls.display.stop)
        cls.driver = harness.Driver(cls.display, harness.required_env(cls.PROGRAM_VARIABLE)).start()
        cls.addClassCleanup(cls.driver.stop)
        cls.x11 = harness.X11(cls.display)
        cls.session = cls.driver.start_program(cls.program_args())
        cls.addClassCleanup(lambda: cls.session.open and cls.session.delete())
        cls.window = cls.x11.wait_for_window(cls.WINDOW_TITLE)

    def log(self):
        """What the program has written so far."""
        return self.driver.program_log_file.read_text(errors="replace")


class ProbeCase(ProgramCase):
    """The probe application over the same backend (tests/e2e/backend_probe.cpp)."""

    PROGRAM_VARIABLE = "ZT_E2E_PROBE"
    WINDOW_TITLE = PROBE_TITLE
    ARGS = []
