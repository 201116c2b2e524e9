"""Until its page paints, the window shows the background the program gave
it, not GTK's light grey: the probe holds its start page, so nothing paints.

Needs ZT_E2E_PROBE; CTest runs it under dbus-run-session.
"""

import re
import unittest

import harness
from backend_cases import ProbeCase

BACKGROUND = "#203040"


class BackgroundTest(ProbeCase):
    ARGS = ["/held"]

    def colours(self):
        """Every colour the window shows, as "#rrggbb"."""
        out = self.x11._run("import", "-window", str(self.window), "-depth", "8", "-format", "%c",
                            "histogram:info:-").stdout
        return {"#" + match.lower() for match in re.findall(r"#([0-9A-Fa-f]{6})\b", out)}

    def test_the_window_shows_its_background_before_the_page_paints(self):
        harness.wait_until(lambda: "held /held.html" in self.log(), 20,
                           "the probe to hold its page")
        harness.wait_until(lambda: self.colours() == {BACKGROUND}, 10, f"the window to show only {BACKGROUND}")


if __name__ == "__main__":
    harness.require_private_bus()
    unittest.main()
