"""The sleep inhibitor in the real program: the interface's own block, a second
block that replaces the first, and the release when the program ends, seen by a
desktop portal or a login manager of the test's own.

The program gets a session bus and a system bus of the test's own, bare buses
that start no services, so no real portal or login manager can answer; the
peers of sleep_peer.py own the names. (The login manager lives on the system
bus; the program finds the test's through DBUS_SYSTEM_BUS_ADDRESS.)

Needs ZT_E2E_PROGRAM; CTest runs it under dbus-run-session.
"""

import json
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

import harness

TITLE = "Zelk Trelvo"
PEER = harness.HERE / "sleep_peer.py"

BLOCK = """
const [noSleepType, done] = arguments;
window.__KILN_INTERNALS__.invoke("plugin:nosleep|block", { noSleepType })
  .then((value) => done({ answer: value }), (reason) => done({ error: String(reason) }));
"""

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={folder}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class PrivateBus:
    """A dbus-daemon with no service folders: only what the test starts is on it."""

    def __init__(self, folder):
        folder.mkdir(parents=True)
        config = folder / "bus.conf"
        config.write_text(BUS_CONFIG.format(folder=folder))
        self.process = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--nofork", "--print-address=1"],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True)
        self.address = self.process.stdout.readline().strip()
        if not self.address:
            stop(self.process)
            raise harness.HarnessError("dbus-daemon gave no address")

    def stop(self):
        stop(self.process)
        self.process.stdout.close()


class Peer:
    """sleep_peer.py on `bus`; entries() reads what it has recorded."""

    def __init__(self, bus, kind, log):
        self.log = log
        self.process = subprocess.Popen([sys.executable, str(PEER), bus.address, kind, str(log)],
                                        stdin=subprocess.DEVNULL)
        harness.wait_until(lambda: self.process.poll() is not None or {"ready": True} in self.entries(), 10,
                           f"the {kind} peer to own its name")
        if self.process.poll() is not None:
            raise harness.HarnessError(f"the {kind} peer ended with {self.process.returncode}")

    def entries(self):
        try:
            return [json.loads(line) for line in self.log.read_text().splitlines()]
        except FileNotFoundError:
            return []

    def calls(self, name):
        return [entry for entry in self.entries() if entry.get("call") == name]

    def stop(self):
        stop(self.process)


class SleepCase(unittest.TestCase):
    PEER_KIND = None  # "portal" (on the session bus), "login-manager" (system bus) or None

    @classmethod
    def setUpClass(cls):
        cls.root = pathlib.Path(tempfile.mkdtemp(prefix="zt-e2e-nosleep-"))
        cls.addClassCleanup(shutil.rmtree, cls.root, True)
        cls.session_bus = PrivateBus(cls.root / "session-bus")
        cls.addClassCleanup(cls.session_bus.stop)
        cls.system_bus = PrivateBus(cls.root / "system-bus")
        cls.addClassCleanup(cls.system_bus.stop)
        cls.peer = None
        if cls.PEER_KIND:
            bus = cls.session_bus if cls.PEER_KIND == "portal" else cls.system_bus
            cls.peer = Peer(bus, cls.PEER_KIND, cls.root / "peer.log")
            cls.addClassCleanup(cls.peer.stop)
        cls.display = harness.VirtualDisplay().start()
        cls.addClassCleanup(cls.display.stop)
        env = {"DBUS_SESSION_BUS_ADDRESS": cls.session_bus.address,
               "DBUS_SYSTEM_BUS_ADDRESS": cls.system_bus.address}
        cls.driver = harness.Driver(cls.display, harness.required_env("ZT_E2E_PROGRAM"), env).start()
        cls.addClassCleanup(cls.driver.stop)
        # An environment the interface does not know keeps the page where it
        # is; its entry still blocks sleep as it mounts.
        cls.session = cls.driver.start_program(["dev"])
        cls.addClassCleanup(lambda: cls.session.open and cls.session.delete())
        harness.X11(cls.display).wait_for_window(TITLE)

    def block(self, kind="PreventUserIdleSystemSleep"):
        return self.session.execute_async(BLOCK, kind)

    def end_program(self):
        self.session.delete()
        self.assertEqual(self.driver.wait_for_exit_status(), 0)


class PortalTest(SleepCase):
    PEER_KIND = "portal"

    def test_one_inhibition_is_held_until_the_program_ends(self):
        first = harness.wait_until(lambda: self.peer.calls("Inhibit"), 20, "the interface's own block")
        self.assertEqual(len(first), 1)
        self.assertEqual(first[0]["flags"], 4)  # suspend; the display may still dim
        self.assertEqual(first[0]["window"], "")
        self.assertNotEqual(first[0]["reason"], "")

        self.assertEqual(self.block(), {"answer": None})
        inhibited = [entry["handle"] for entry in self.peer.calls("Inhibit")]
        self.assertEqual(len(inhibited), 2)
        harness.wait_until(lambda: [entry["handle"] for entry in self.peer.calls("Close")] == inhibited[:1], 10,
                           "the first inhibition to be closed, and only it")
        # The new inhibition was in place before the old one ended.
        order = [(entry["call"], entry["handle"]) for entry in self.peer.entries() if "call" in entry]
        self.assertLess(order.index(("Inhibit", inhibited[1])), order.index(("Close", inhibited[0])))

        self.end_program()
        harness.wait_until(lambda: [entry["handle"] for entry in self.peer.calls("Close")] == inhibited, 10,
                           "the second inhibition to be closed as the program ended")


class LoginManagerTest(SleepCase):
    PEER_KIND = "login-manager"

    def test_without_a_portal_the_login_managers_lock_is_held_until_the_program_ends(self):
        first = harness.wait_until(lambda: self.peer.calls("Inhibit"), 20, "the interface's own block")
        self.assertEqual(len(first), 1)
        self.assertEqual((first[0]["what"], first[0]["mode"]), ("sleep", "block"))
        self.assertEqual(first[0]["who"], TITLE)

        self.assertEqual(self.block("PreventUserIdleSystemSleepAndDisplaySleep"), {"answer": None})
        locks = self.peer.calls("Inhibit")
        self.assertEqual([entry["what"] for entry in locks], ["sleep", "sleep:idle"])
        harness.wait_until(lambda: [entry["lock"] for entry in self.peer.calls("Released")] == [1], 10,
                           "the first lock to be released, and only it")
        order = [(entry["call"], entry["lock"]) for entry in self.peer.entries() if "call" in entry]
        self.assertLess(order.index(("Inhibit", 2)), order.index(("Released", 1)))

        self.end_program()
        harness.wait_until(lambda: [entry["lock"] for entry in self.peer.calls("Released")] == [1, 2], 10,
                           "the second lock to be released as the program ended")


class NeitherTest(SleepCase):
    def test_without_portal_or_login_manager_block_fails_and_the_program_goes_on(self):
        outcome = self.block()
        self.assertIn("error", outcome)
        self.assertTrue(outcome["error"].startswith("cannot keep the system awake: desktop portal: "), outcome)
        self.assertIn("; login manager: ", outcome["error"])
        self.assertEqual(self.block("NoSuchKind")["error"],
                         'unknown noSleepType "NoSuchKind"; known are PreventUserIdleSystemSleep, '
                         "PreventUserIdleDisplaySleep and PreventUserIdleSystemSleepAndDisplaySleep")
        version = self.session.execute_async(
            "window.__KILN_INTERNALS__.invoke('plugin:app|version').then(arguments[0])")
        self.assertEqual(version, "2.5.1")
        self.end_program()


if __name__ == "__main__":
    harness.require_private_bus()
    unittest.main()
