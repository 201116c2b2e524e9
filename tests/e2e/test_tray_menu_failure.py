"""A tray menu that cannot be created fails the setup hook: status 101.

Needs ZT_E2E_PROBE (setup_failure_probe, run with "menu"); CTest sets it.
"""

import os
import subprocess
import unittest

import harness


class TrayMenuFailureTest(unittest.TestCase):
    def test_a_refused_menu_ends_the_program_with_101_after_the_window_was_made(self):
        probe = harness.required_env("ZT_E2E_PROBE")
        with harness.VirtualDisplay() as display:
            ended = subprocess.run([probe, "menu"], env=dict(os.environ, DISPLAY=display.name),
                                   stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
        report = f"stdout:\n{ended.stdout}\nstderr:\n{ended.stderr}"
        self.assertEqual(ended.returncode, 101, report)
        self.assertEqual(ended.stderr.splitlines().count(
            'Failed to setup app: error encountered during setup hook: menu item id "quit" is used twice'), 1, report)
        self.assertEqual(ended.stdout.splitlines(), ["window main: title probe, visible"], report)


if __name__ == "__main__":
    harness.require_private_bus()
    unittest.main()
