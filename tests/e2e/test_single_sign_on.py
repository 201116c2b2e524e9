"""The whole single-sign-on round against a real OpenID Connect provider on
loopback: the program opens the provider's sign-in page through the shell
service; a URL handler of the test's own plays the system browser (it follows
the provider's redirects, signs in, agrees) and hands the final zelk-zumra://
address to a second start of the program, as the desktop association would;
the running program completes the sign-in and ends at "/" in the decorated
window, signed in as the provider's user.

Needs ZT_E2E_PROGRAM (a build of the program whose interface points at the
provider), ZT_E2E_SSO_PORT, ZT_E2E_SSO_CLIENT and ZT_E2E_NODE; CTest runs it
under dbus-run-session.
"""

import json
import os
import pathlib
import shlex
import subprocess
import sys
import tempfile
import unittest

import harness

HERE = pathlib.Path(__file__).resolve().parent
TITLE = "Zelk Trelvo"
SESSION_KEY = "zelk-trelvo.session"

# The "browser": signs in on the provider's pages, then starts the program
# with the address the provider sends it back to.
HANDLER = """#!/bin/sh
echo "$1" >> {record}
link=$({python} {browser} "$1" user-ada 2>> {record}) || exit 1
echo "$link" >> {record}
exec {program} "$link"
"""


class SingleSignOnRoundTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        program = harness.required_env("ZT_E2E_PROGRAM")
        port = os.environ["ZT_E2E_SSO_PORT"]
        cls.work = pathlib.Path(tempfile.mkdtemp(prefix="zt-e2e-sso-"))
        cls.addClassCleanup(lambda: subprocess.run(["rm", "-rf", str(cls.work)], check=False))
        cls.record = cls.work / "browser.log"

        cls.provider = subprocess.Popen(
            [os.environ.get("ZT_E2E_NODE") or "node", str(HERE / "oidc_provider" / "provider.mjs"), port,
             os.environ["ZT_E2E_SSO_CLIENT"]],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, start_new_session=True)
        cls.addClassCleanup(cls.provider.kill)
        if cls.provider.stdout.readline().strip() != "ready":
            raise harness.HarnessError("the identity provider did not start")

        # The desktop's association: this handler is the default for http addresses.
        # (The harness gives the program user folders of its own; these come after them.)
        data = cls.work / "data"
        config = cls.work / "config"
        (data / "applications").mkdir(parents=True)
        config.mkdir()
        handler = cls.work / "browser.sh"
        handler.write_text(HANDLER.format(record=shlex.quote(str(cls.record)), python=shlex.quote(sys.executable),
                                          browser=shlex.quote(str(HERE / "oidc_browser.py")),
                                          program=shlex.quote(program)))
        handler.chmod(0o755)
        (data / "applications" / "zt-test-browser.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=Test browser\n"
            f"Exec={handler} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
        (config / "mimeapps.list").write_text(
            "[Default Applications]\nx-scheme-handler/http=zt-test-browser.desktop\n"
            "x-scheme-handler/https=zt-test-browser.desktop\n")

        cls.display = harness.VirtualDisplay().start()
        cls.addClassCleanup(cls.display.stop)
        # The handler runs as the program's child: its second start finds the
        # first instance in the runtime folder the harness gives the run.
        env = {"XDG_DATA_DIRS": f"{data}:/usr/local/share:/usr/share", "XDG_CONFIG_DIRS": str(config)}
        cls.driver = harness.Driver(cls.display, program, env).start()
        cls.addClassCleanup(cls.driver.stop)
        cls.x11 = harness.X11(cls.display)
        cls.session = cls.driver.start_program(["prod"])
        cls.addClassCleanup(lambda: cls.session.open and cls.session.delete())
        cls.window = cls.x11.wait_for_window(TITLE)

    def wait_for_path(self, path, timeout=30):
        harness.wait_until(lambda: self.session.execute("return location.pathname") == path, timeout,
                           f"the page to show {path}")

    def browser_log(self):
        return self.record.read_text() if self.record.exists() else "(the browser was never started)"

    def test_sign_in_in_the_system_browser_returns_into_the_program(self):
        self.wait_for_path("/login")
        self.session.execute("location.assign('/auth/oidc/login?email=ada%40zelk.example')")
        harness.wait_until(lambda: self.session.execute(
            "const button = document.querySelector('form button[type=submit]');"
            "if (location.pathname !== '/auth/oidc/login' || button?.textContent !== 'Continue in browser') return false;"
            "button.click(); return true;"), 20, "the single-sign-on form")

        try:
            self.wait_for_path("/", timeout=60)
        except harness.HarnessError as error:
            raise AssertionError(f"{error}\nbrowser:\n{self.browser_log()}\n"
                                 f"page: {self.session.execute('return location.href')}") from None
        harness.wait_until(lambda: self.x11.is_decorated(self.window), 10, "decorations")
        stored = json.loads(self.session.execute(f"return localStorage.getItem({json.dumps(SESSION_KEY)})"))
        self.assertEqual(stored, {"user": {"id": "oidc:user-ada", "email": "ada@zelk.example", "name": "Ada Lovelace"},
                                  "service": "oidc"})
        # The provider's page was asked for with this program's own request.
        first = self.browser_log().splitlines()[0]
        self.assertTrue(first.startswith(f"http://127.0.0.1:{os.environ['ZT_E2E_SSO_PORT']}/auth?"), first)


if __name__ == "__main__":
    harness.require_private_bus()
    unittest.main()
