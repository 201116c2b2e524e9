"""The shell service's `open` from the real page: addresses reach the user's
default handler through GIO, refused ones reach nothing.

The program's XDG folders lead with one of this test's own (the harness gives
it fresh user folders): there the default handler of http, https, mailto and
of everything the refused addresses could open is a desktop entry of this
test, which records each address it is started with.

Needs ZT_E2E_PROGRAM; CTest runs it under dbus-run-session.
"""

import os
import pathlib
import shutil
import tempfile
import unittest

import harness

TITLE = "Zelk Trelvo"
HANDLER_ID = "zt-test-url-recorder.desktop"
# Whatever an address could be opened with, had it passed: schemes and the
# types of local files and folders.
HANDLED_TYPES = ["x-scheme-handler/" + scheme for scheme in
                 ("http", "https", "mailto", "file", "javascript", "data", "ftp", "smb")] + [
                    "text/plain", "text/html", "inode/directory", "application/octet-stream"]

OPEN = """
const [path, done] = arguments;
window.__KILN_INTERNALS__.invoke("plugin:shell|open", { path })
  .then((value) => done({ answer: value }), (reason) => done({ error: String(reason) }));
"""

REFUSED = "refused to open the address: "


def write_handler(root):
    """A desktop entry that appends each argument, NUL-terminated, to a log."""
    log = root / "opened.log"
    script = root / "record-url.sh"
    script.write_text(f"#!/bin/sh\nprintf '%s\\0' \"$@\" >> '{log}'\n")
    script.chmod(0o755)
    applications = root / "share" / "applications"
    applications.mkdir(parents=True)
    (applications / HANDLER_ID).write_text(
        "[Desktop Entry]\nType=Application\nName=URL recorder\nNoDisplay=true\n"
        f"Exec={script} %u\nMimeType={';'.join(HANDLED_TYPES)};\n")
    defaults = "".join(f"{kind}={HANDLER_ID}\n" for kind in HANDLED_TYPES)
    (root / "xdg").mkdir()
    # The user's list is empty and this one comes before the system's, so no
    # browser of this machine is chosen.
    (root / "xdg" / "mimeapps.list").write_text(
        f"[Default Applications]\n{defaults}\n[Added Associations]\n{defaults}")
    return log


class ShellOpenTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = pathlib.Path(tempfile.mkdtemp(prefix="zt-e2e-shell-"))
        cls.addClassCleanup(shutil.rmtree, cls.root, True)
        cls.log = write_handler(cls.root)
        cls.display = harness.VirtualDisplay().start()
        cls.addClassCleanup(cls.display.stop)
        env = {"XDG_DATA_DIRS": f"{cls.root / 'share'}:/usr/local/share:/usr/share",
               "XDG_CONFIG_DIRS": f"{cls.root / 'xdg'}:/etc/xdg"}
        cls.driver = harness.Driver(cls.display, harness.required_env("ZT_E2E_PROGRAM"), env).start()
        cls.addClassCleanup(cls.driver.stop)
        # An environment the interface does not know keeps the page where it is.
        cls.session = cls.driver.start_program(["dev"])
        cls.addClassCleanup(lambda: cls.session.open and cls.session.delete())
        harness.X11(cls.display).wait_for_window(TITLE)

    def open(self, path):
        return self.session.execute_async(OPEN, path)

    def opened(self):
        try:
            return self.log.read_bytes().decode().split("\0")[:-1]
        except FileNotFoundError:
            return []

    def wait_for_opened(self, addresses):
        return harness.wait_until(lambda: self.opened() == addresses, 20,
                                  f"the handler to have received exactly {addresses} (has {self.opened()})")

    def test_the_exact_address_arrives_and_refused_ones_arrive_nowhere(self):
        accepted = ["https://example.com/terms?lang=en&x=%20#part",
                    "http://127.0.0.1:8080/contact-support",
                    "mailto:support@example.com?subject=Upload%20help"]
        for address in accepted:
            with self.subTest(address=address):
                self.assertEqual(self.open(address), {"answer": None})
        self.wait_for_opened(accepted)

        refused = {
            "file:///etc/passwd": 'scheme "file" is not opened; only http, https and mailto are',
            "/etc/passwd": 'address does not start with a scheme such as "https:"',
            "javascript:alert(1)": 'scheme "javascript" is not opened; only http, https and mailto are',
            "data:text/html,<b>x</b>": 'scheme "data" is not opened; only http, https and mailto are',
            "ftp://example.com/file": 'scheme "ftp" is not opened; only http, https and mailto are',
            "https://user:secret@example.com/": "it carries a user name or password",
            "https://example.com/\u0007bell": "it contains a control character",
            "https://example.com/\nfile:///etc/passwd": "it contains a control character",
        }
        for address, why in refused.items():
            with self.subTest(address=address):
                self.assertEqual(self.open(address), {"error": REFUSED + why})
        # Calls are handed over in order: once this one is there, any earlier
        # one that had been opened would be too.
        last = "https://example.com/after-the-refused-ones"
        self.assertEqual(self.open(last), {"answer": None})
        self.wait_for_opened(accepted + [last])


if __name__ == "__main__":
    harness.require_private_bus()
    unittest.main()
