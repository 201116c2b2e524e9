"""Serving a large file leaves the main loop free: while the probe holds its
6 MiB file in the middle of being served, the page's calls are still answered,
and the file then arrives whole.

Needs ZT_E2E_PROBE; CTest runs it under dbus-run-session.
"""

import unittest

import harness
from backend_cases import ProbeCase

LARGE_SIZE = 6 << 20
SAMPLES = [0, 1, 3839, 3840, 65535, 65536, 1 << 20, LARGE_SIZE - 1]

START_FETCH = """
window.fetched = fetch("/large.bin").then((response) => response.arrayBuffer()).then(
  (body) => { const bytes = new Uint8Array(body); window.large = [bytes.length, arguments[0].map((at) => bytes[at])]; },
  (error) => { window.large = String(error); });
return null;
"""

OPEN_GATE = """
const done = arguments[0];
window.__KILN_INTERNALS__.invoke("open_gate").then(
  () => done(["answered", window.large === undefined]), (reason) => done(["rejected", String(reason)]));
"""


def large_byte(at):
    return (at * 31 + (at >> 16)) & 0xff


class ServingTest(ProbeCase):
    def test_calls_are_answered_while_a_large_file_is_being_served(self):
        self.session.execute(START_FETCH, SAMPLES)
        harness.wait_until(lambda: "held /large.bin" in self.log(), 20,
                           "the probe to hold the large file")
        # Only the main loop can open the gate: the answer proves it runs.
        self.assertEqual(self.session.execute_async(OPEN_GATE), ["answered", True])
        large = harness.wait_until(lambda: self.session.execute("return window.large || null"), 20,
                                   "the large file to arrive")
        self.assertEqual(large, [LARGE_SIZE, [large_byte(at) for at in SAMPLES]])


if __name__ == "__main__":
    harness.require_private_bus()
    unittest.main()
