"""What a page or a start argument can do to the host: every call is answered,
bad input is refused with its reason and the program keeps running.

Needs ZT_E2E_PROGRAM; CTest runs it under dbus-run-session.
"""

import os
import pathlib
import signal
import stat
import tempfile
import unittest
import uuid

import harness

TITLE = "Zelk Trelvo"

# Sends a call body the page builds as text, past what JSON.stringify could
# nest, straight to the channel; resolves with the raw answer.
NESTED_EMIT = """
const [levels, done] = arguments;
const internals = window.__KILN_INTERNALS__;
const body = '{"cmd":"plugin:event|emit","args":{"event":"deep","payload":' +
  "[".repeat(levels) + "]".repeat(levels) + "}}";
document.addEventListener("kiln:answer", (event) => {
  if (event.detail.startsWith("900001\\n")) done(event.detail.slice(7));
});
// With a listener the host would write the payload out to it.
internals.invoke("plugin:event|listen", { event: "deep", handler: internals.transformCallback(() => {}) }).then(
  () => document.dispatchEvent(new CustomEvent("kiln:call", { detail: "900001\\n" + body })),
  (reason) => done("listen failed: " + reason));
"""

FETCH = """
const [address, done] = arguments;
fetch(address).then(
  async (response) => done([response.status, response.headers.get("content-type"), (await response.text()).length]),
  (error) => done(["failed", String(error)]));
"""


def page_text(session):
    return session.execute("return document.body ? document.body.innerText : ''")


class Program(unittest.TestCase):
    ARGS = ()
    ENV = {}

    @classmethod
    def setUpClass(cls):
        cls.display = harness.VirtualDisplay().start()
        cls.addClassCleanup(cls.display.stop)
        cls.driver = harness.Driver(cls.display, cls.program(), env=cls.ENV).start()
        cls.addClassCleanup(cls.driver.stop)
        cls.x11 = harness.X11(cls.display)
        cls.session = cls.driver.start_program(list(cls.ARGS))
        cls.addClassCleanup(cls._close_session)
        cls.x11.wait_for_window(TITLE)

    @classmethod
    def program(cls):
        return harness.required_env("ZT_E2E_PROGRAM")

    @classmethod
    def _close_session(cls):
        if cls.session.open:
            try:
                cls.session.delete()
            except harness.HarnessError:
                pass

    def invoke(self, command, args=None):
        return harness.invoke(self.session, command, args)

    def assert_running(self):
        self.assertIsNone(self.driver.exit_status(), self.driver.exit_note())
        self.assertEqual(self.invoke("plugin:window|is_visible"), ["resolved", True])


class HostilePageTest(Program):
    def test_a_nul_in_the_command_name_comes_back_whole(self):
        self.assertEqual(self.invoke("a\u0000b"), ["rejected", "Command a\u0000b not found"])

    def test_exit_codes_outside_a_byte_are_refused_and_the_program_keeps_running(self):
        for code in (300, -1, 256):
            with self.subTest(code=code):
                self.assertEqual(self.invoke("plugin:process|exit", {"code": code}), [
                    "rejected",
                    "invalid arguments for plugin:process|exit: field `code` must be an integer from 0 to 255"])
        self.assert_running()

    def test_a_payload_nested_100000_deep_is_refused_and_the_program_keeps_running(self):
        # Before the bound the host's JSON writer overflowed the main thread's stack: SIGSEGV.
        self.assertEqual(self.session.execute_async(NESTED_EMIT, 100_000),
                         "0invalid call: the message nests deeper than 64 levels")
        self.assert_running()

    def test_local_responses_carry_their_type_as_a_header(self):
        self.assertEqual(self.session.execute_async(FETCH, "/splash")[:2], [200, "text/html"])
        script = self.session.execute("return document.querySelector('script[src]').src")
        self.assertTrue(script.startswith("kiln://localhost/_next/static/"), script)
        self.assertEqual(self.session.execute_async(FETCH, script)[:2], [200, "text/javascript"])


class HostRuleTest(Program):
    def tearDown(self):
        self.session.navigate("kiln://localhost/splash")

    def test_the_local_host_in_capitals_is_the_local_origin_for_calls_and_files(self):
        self.session.navigate("kiln://LOCALHOST/splash")
        harness.wait_until(lambda: self.session.execute("return typeof window.__KILN_INTERNALS__") == "object", 10,
                           "the bridge in the page")
        self.assertEqual(self.session.execute("return location.origin"), "kiln://localhost")
        self.assertEqual(self.invoke("plugin:window|is_visible"), ["resolved", True])
        # The files are ours as well: the splash page itself, not the entry page a made-up key fell back to.
        as_written = self.session.execute_async(FETCH, "kiln://LOCALHOST/splash")
        self.assertEqual(as_written[:2], [200, "text/html"])
        self.assertEqual(as_written, self.session.execute_async(FETCH, "kiln://localhost/splash"))
        self.assertNotEqual(as_written, self.session.execute_async(FETCH, "kiln://localhost/"))

    def test_another_host_of_the_scheme_is_answered_with_nothing(self):
        # The window shows no other origin at its top, but a frame may load one.
        self.session.add_frame("foreign", "kiln://evil/splash")
        self.session.switch_to_frame(0)
        try:
            # Before, the entry page answered under the key "/iln:/evil/splash".
            self.assertEqual(self.session.execute(
                "return [document.getElementById('__NEXT_DATA__') === null, document.body ? document.body.innerHTML : '']"),
                [True, ""])
        finally:
            self.session.switch_to_frame(None)


class ExitStatusTest(Program):
    def test_a_code_within_a_byte_ends_the_program_with_it(self):
        self.session.execute(
            'setTimeout(() => window.__KILN_INTERNALS__.invoke("plugin:process|exit", { code: 7 }), 200); return null')
        self.assertEqual(self.driver.wait_for_exit_status(), 7, self.driver.exit_note())


def instances_marked(mark, program):
    """Pids of the processes of `program` whose environment holds ZT_E2E_MARK=mark."""
    found = []
    needle = f"ZT_E2E_MARK={mark}".encode()
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if os.readlink(entry / "exe") == program and needle in (entry / "environ").read_bytes().split(b"\0"):
                found.append(int(entry.name))
        except OSError:
            pass
    return found


def command_name(pid):
    try:
        return pathlib.Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return None


class RestartTest(Program):
    MARK = uuid.uuid4().hex
    ENV = {"ZT_E2E_MARK": MARK}

    def test_the_restarted_program_keeps_its_own_name(self):
        program = os.path.realpath(self.program())
        instances = lambda: instances_marked(self.MARK, program)
        before = harness.wait_until(instances, 10, "the program to run")
        self.addCleanup(self._end_new_instances, program, set(before))
        self.session.execute(
            'setTimeout(() => window.__KILN_INTERNALS__.invoke("plugin:process|restart"), 200); return null')
        self.assertEqual(self.driver.wait_for_exit_status(), 0, self.driver.exit_note())
        self.session.open = False
        started = harness.wait_until(lambda: [p for p in instances() if p not in before], 20,
                                     "a new instance to start")
        self.assertEqual([command_name(p) for p in started], ["zelk-trelvo"])

    def _end_new_instances(self, program, before):
        for pid in instances_marked(self.MARK, program):
            if pid not in before:
                try:
                    os.kill(pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass


class BadArgumentCase(Program):
    """The interface says why it cannot start, and Close ends the program."""

    REASON = None

    def check_error_screen(self):
        harness.wait_until(lambda: self.REASON in page_text(self.session), 20, "the error screen with the reason")
        self.assertIn("The first argument may be one of: prod, uat, stg, qa.", page_text(self.session))
        self.assertEqual(self.invoke("plugin:cli|cli_matches"), ["rejected", self.REASON])
        self.session.execute("""
            const close = [...document.querySelectorAll("button")].find((b) => b.textContent === "Close");
            setTimeout(() => close.click(), 200);
            return null;""")
        self.assertEqual(self.driver.wait_for_exit_status(), 0, self.driver.exit_note())
        self.session.open = False


class NonUtf8ArgumentTest(BadArgumentCase):
    REASON = "invalid value 'pr\ufffdod' for '<endpoint>' [possible values: prod, uat, stg, qa]"

    @classmethod
    def program(cls):
        # The driver passes arguments as JSON text, which holds no raw bytes:
        # a wrapper puts the byte 0xFF into the program's first argument.
        folder = pathlib.Path(tempfile.mkdtemp(prefix="zt-e2e-args-"))
        cls.addClassCleanup(lambda: (wrapper.unlink(), folder.rmdir()))
        wrapper = folder / "start-with-ff"
        wrapper.write_text(f"#!/bin/sh\nexec '{super().program()}' \"$(printf 'pr\\377od')\"\n")
        wrapper.chmod(wrapper.stat().st_mode | stat.S_IXUSR)
        return wrapper

    def test_the_call_is_answered_and_the_window_says_why(self):
        self.check_error_screen()
        self.assertIn("zelk-trelvo: " + self.REASON + "; the first argument may be one of: prod, uat, stg, qa",
                      self.driver.program_log_file.read_text(errors="strict"))


class HelpArgumentTest(BadArgumentCase):
    ARGS = ("--help",)
    REASON = "unexpected argument '--help' found"

    def test_the_window_says_why(self):
        self.check_error_screen()


if __name__ == "__main__":
    harness.require_private_bus()
    unittest.main()
