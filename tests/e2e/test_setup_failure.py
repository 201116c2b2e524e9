"""A setup hook that fails ends the program with status 101 and one clear line,
after the window was made: a hook that returns an error, and a tray menu that
cannot be created.

Needs ZT_E2E_PROBE (the setup_failure_probe binary); CTest sets it and wraps
the run in dbus-run-session. The probe runs directly, without the driver.
"""

import os
import subprocess
import unittest

import harness

CASES = [
    ([], "Failed to setup app: error encountered during setup hook: tray menu unavailable"),
    (["menu"], 'Failed to setup app: error encountered during setup hook: menu item id "quit" is used twice'),
]


class SetupFailureTest(unittest.TestCase):
    def test_failing_hook_ends_the_program_with_101_after_the_window_was_made(self):
        probe = harness.required_env("ZT_E2E_PROBE")
        for args, told in CASES:
            with self.subTest(args=args), harness.VirtualDisplay() as display:
                ended = subprocess.run([probe, *args], env=dict(os.environ, DISPLAY=display.name),
                                       stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
                report = f"stdout:\n{ended.stdout}\nstderr:\n{ended.stderr}"
                self.assertEqual(ended.returncode, 101, report)
                self.assertEqual(ended.stderr.splitlines().count(told), 1, report)
                # Printed by the hook itself just before it fails.
                self.assertEqual(ended.stdout.splitlines(), ["window main: title probe, visible"], report)


if __name__ == "__main__":
    harness.require_private_bus()
    unittest.main()
