"""The upload state in the real program: the database the first signed-in page
opens, the page's saves every 10 s, what comes back after a restart, and what a
SIGKILL in the middle of a save leaves. The file is read with the sqlite3 tool.

Needs ZT_E2E_PROGRAM; CTest runs it under dbus-run-session.
"""

import hashlib
import json
import os
import pathlib
import signal
import subprocess
import unittest

import harness

SESSION_KEY = "zelk-trelvo.session"
USER = "u-1"
SESSION = {"user": {"id": USER, "email": "ada@example.com", "name": "Ada"}, "service": "user-pool"}

LISTED = "return [...document.querySelectorAll('.upload-list__item')].map((item) => " \
         "[item.querySelector('.upload-list__name').textContent, item.querySelector('.upload-list__status').textContent])"

# A saved state as an earlier run would have left it: `uploads` uploads of `parts` parts each,
# byte positions beyond 4 GiB, every other part uploaded with its entity tag.
SEED = """
BEGIN;
DELETE FROM state;
INSERT INTO state (user_id, global_progress) VALUES ('{user}', 0.25);
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < {uploads} - 1)
INSERT INTO upload (id, state_id, progress, metadata, status, filename)
  SELECT 'upload-' || i, '{user}', 0.25, '{{"projectId":"p1","folderId":"f' || i || '"}}',
         CASE i % 3 WHEN 0 THEN 'paused' WHEN 1 THEN 'idle' ELSE 'error' END, 'capture-' || i || '.e57' FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < {uploads} - 1),
               c(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM c WHERE j < {parts} - 1)
INSERT INTO upload_chunks (chunk_index, upload_id, start_byte, end_byte, etag, state)
  SELECT j, 'upload-' || i, j * 8388608, CASE WHEN j = {parts} - 1 THEN NULL ELSE (j + 1) * 8388608 END,
         CASE WHEN j % 2 = 0 THEN 'etag-' || i || '-' || j END, CASE WHEN j % 2 = 0 THEN 'uploaded' ELSE 'staged' END
  FROM n, c;
COMMIT;
"""


def sqlite(path, sql, *options):
    result = subprocess.run(["sqlite3", "-cmd", ".timeout 10000", *options, str(path), sql],
                            capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        raise harness.HarnessError(f"sqlite3 {sql!r} ended with {result.returncode}: {result.stderr.strip()}")
    return result.stdout


def rows(path, sql):
    text = sqlite(path, sql, "-json")
    return json.loads(text) if text.strip() else []


def content(path):
    """A digest of every saved row (rowids aside) and the row counts."""
    digest = hashlib.sha256()
    for query in ("SELECT user_id, global_progress FROM state ORDER BY user_id",
                  "SELECT id, state_id, progress, metadata, status, filename FROM upload ORDER BY id",
                  "SELECT upload_id, chunk_index, start_byte, end_byte, etag, state FROM upload_chunks "
                  "ORDER BY upload_id, chunk_index"):
        digest.update(sqlite(path, query, "-csv").encode())
    counts = rows(path, "SELECT (SELECT count(*) FROM state) AS states, (SELECT count(*) FROM upload) AS uploads, "
                        "(SELECT count(*) FROM upload_chunks) AS parts")[0]
    return counts, digest.hexdigest()


def program_pid(driver):
    """The program the driver started (record_exit.sh's child), found by the status file it was given."""
    mark = f"ZT_E2E_STATUS_FILE={driver.status_file}".encode()
    program = os.path.realpath(driver.program)
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if os.path.realpath(entry / "exe") == program and mark in (entry / "environ").read_bytes().split(b"\0"):
                return int(entry.name)
        except OSError:
            continue
    return None


class UploadStateTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = harness.VirtualDisplay().start()
        cls.addClassCleanup(cls.display.stop)

    def setUp(self):
        # A driver of its own per test: a configuration folder nobody else wrote to.
        self.driver = harness.Driver(self.display, harness.required_env("ZT_E2E_PROGRAM")).start()
        self.addCleanup(self.driver.stop)
        self.session = None
        self.addCleanup(self.end_session)
        self.config = self.driver._dir / "config"

    def end_session(self):
        """Ends the program, and waits until its status is written: the next start removes it first."""
        if self.session is not None and self.session.open:
            try:
                self.session.delete()
            except harness.WebDriverError:
                pass  # the program was killed
            self.driver.wait_for_exit_status()
        self.session = None

    def start_signed_in(self):
        """Starts the program and brings it to "/", signing in once through the stored session."""
        self.end_session()
        self.session = self.driver.start_program()
        harness.wait_until(lambda: self.session.execute("return location.pathname") in ("/login", "/"), 30,
                           "the sign-in page or the start page")
        if self.session.execute("return location.pathname") == "/login":
            self.session.execute(f"localStorage.setItem({json.dumps(SESSION_KEY)}, {json.dumps(json.dumps(SESSION))});"
                                 "location.assign('/splash');")
        harness.wait_until(lambda: self.session.execute("return location.pathname") == "/", 30, "the start page")

    def database(self):
        files = harness.wait_until(lambda: list(self.config.glob("*/zumra_v1.db")), 20,
                                   "zumra_v1.db in the run's configuration folder")
        self.assertEqual(len(files), 1, files)
        return files[0]

    def state_rowid(self, path):
        found = rows(path, f"SELECT rowid FROM state WHERE user_id = '{USER}'")
        return found[0]["rowid"] if found else None

    def wait_for_save(self, path, timeout=40):
        """Waits for the page to rewrite the user's state row: each save replaces it."""
        before = self.state_rowid(path)
        harness.wait_until(lambda: self.state_rowid(path) not in (None, before), timeout, "the page's next save")

    def wait_for_listed(self, count):
        return harness.wait_until(lambda: (listed := self.session.execute(LISTED)) and len(listed) == count and listed,
                                  30, f"{count} uploads listed on the start page")

    def test_the_saved_state_comes_back_after_a_restart(self):
        self.start_signed_in()
        path = self.database()
        self.assertEqual(rows(path, "SELECT version, description FROM _kiln_migrations"),
                         [{"version": 1, "description": "initial version"}])
        harness.wait_until(lambda: self.session.execute(
            "return document.querySelector('.empty-state h2')?.textContent") == "No uploads yet", 20, "the empty list")
        self.wait_for_save(path)
        self.assertEqual(rows(path, "SELECT user_id, global_progress FROM state"),
                         [{"user_id": USER, "global_progress": 0.0}])
        self.end_session()
        self.assertEqual(self.driver.exit_status(), 0)

        sqlite(path, SEED.format(user=USER, uploads=3, parts=4))
        seeded = content(path)
        self.start_signed_in()
        self.assertEqual(self.wait_for_listed(3),
                         [["capture-0.e57", "paused"], ["capture-1.e57", "idle"], ["capture-2.e57", "error"]])
        # What the page restored it writes back whole.
        self.wait_for_save(path)
        self.assertEqual(content(path), seeded)
        self.assertEqual(rows(path, "SELECT etag, end_byte FROM upload_chunks WHERE upload_id = 'upload-1' "
                                    "ORDER BY chunk_index"),
                         [{"etag": "etag-1-0", "end_byte": 8388608}, {"etag": None, "end_byte": 16777216},
                          {"etag": "etag-1-2", "end_byte": 25165824}, {"etag": None, "end_byte": None}])
        self.end_session()

        self.start_signed_in()
        self.assertEqual(len(self.wait_for_listed(3)), 3)
        self.assertEqual(rows(path, "SELECT count(*) AS n FROM _kiln_migrations"), [{"n": 1}])
        self.assertEqual(sqlite(path, "PRAGMA integrity_check").strip(), "ok")

    def test_a_large_state_survives_a_sigkill_in_the_middle_of_a_save(self):
        self.start_signed_in()
        path = self.database()
        self.end_session()
        sqlite(path, SEED.format(user=USER, uploads=20, parts=5000))
        seeded = content(path)
        self.assertEqual(seeded[0], {"states": 1, "uploads": 20, "parts": 100000})

        self.start_signed_in()
        self.wait_for_listed(20)
        journal = path.with_name(path.name + "-journal")
        harness.wait_until(journal.exists, 40, "a save to be under way (its journal file)")
        pid = program_pid(self.driver)
        self.assertIsNotNone(pid, "the program's process")
        os.kill(pid, signal.SIGKILL)
        self.assertEqual(self.driver.wait_for_exit_status(), 128 + signal.SIGKILL)

        self.assertEqual(sqlite(path, "PRAGMA integrity_check").strip(), "ok")
        self.assertEqual(content(path), seeded)

        # Restored completely: the page's next save writes all 100,000 parts back unchanged.
        self.start_signed_in()
        self.wait_for_listed(20)
        self.wait_for_save(path)
        self.assertEqual(content(path), seeded)


if __name__ == "__main__":
    harness.require_private_bus()
    unittest.main()
