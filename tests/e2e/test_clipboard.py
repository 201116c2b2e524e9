"""No page reads the clipboard without a user gesture; the user still pastes.

Needs ZT_E2E_PROGRAM; CTest runs it under dbus-run-session.
"""

import subprocess
import unittest

import harness
from backend_cases import ProgramCase
COPIED = "copied elsewhere 4711"

ADD_FIELD = """
document.getElementById("field")?.remove();
const field = document.createElement("textarea");
field.id = "field";
document.body.appendChild(field);
field.focus();
return document.activeElement === field;
"""

PAGE_PASTES = """
const field = document.getElementById("field");
field.value = "";
field.focus();
return [document.execCommand("paste"), field.value];
"""

PAGE_READS = """
const done = arguments[0];
navigator.clipboard.readText().then((text) => done(["read", text]), (error) => done(["refused", error.name]));
"""


class ClipboardTest(ProgramCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.copy_from_outside(COPIED)

    @classmethod
    def copy_from_outside(cls, text):
        # xclip stays behind to hand out the text; it ends with the display.
        subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=text.encode(), env=cls.x11.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=30)
        harness.wait_until(lambda: cls.x11._run("xclip", "-selection", "clipboard", "-o", check=False).stdout == text,
                           10, "the text to be on the clipboard")

    def test_a_page_cannot_read_the_clipboard_by_itself(self):
        self.assertTrue(self.session.execute(ADD_FIELD))
        self.assertEqual(self.session.execute(PAGE_PASTES), [False, ""])
        outcome = self.session.execute_async(PAGE_READS)
        self.assertNotEqual(outcome, ["read", COPIED])

    def test_the_user_pastes_into_a_field(self):
        self.assertTrue(self.session.execute(ADD_FIELD))
        self.x11._run("xdotool", "windowfocus", "--sync", str(self.window))
        self.x11._run("xdotool", "key", "--clearmodifiers", "ctrl+v")
        harness.wait_until(lambda: COPIED in self.session.execute(
            "return document.getElementById('field').value"), 10, "the pasted text in the field")


if __name__ == "__main__":
    harness.require_private_bus()
    unittest.main()
