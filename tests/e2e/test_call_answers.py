"""Answers that come from another thread, and calls that get none, as a page sees them.

Needs ZT_E2E_PROGRAM (the call_probe binary); CTest runs it under dbus-run-session.
"""

import unittest

import harness

# Sends every call at once; resolves with each one's outcome in call order.
CALLS = """
const [calls, done] = arguments;
const bridge = window.__KILN_INTERNALS__;
Promise.all(calls.map(([command, args]) => bridge.invoke(command, args).then(
    (value) => ["resolved", value], (reason) => ["rejected", reason]))).then(done);
"""


class CallAnswerTest(harness.ProgramCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.session.wait_for("return typeof window.__KILN_INTERNALS__?.invoke", "the page bridge", "function")

    def calls(self, *calls):
        return self.session.execute_async(CALLS, [list(call) for call in calls])

    def test_answers_settled_on_worker_threads_reach_their_own_calls(self):
        outcomes = self.calls(*[("answer_from_thread", {"value": n}) for n in range(40)])
        self.assertEqual(outcomes, [["resolved", {"value": n, "from_main_thread": False}] for n in range(40)])

    def test_a_call_dropped_unanswered_is_rejected(self):
        dropped = ["rejected", "the command ended without an answer"]
        outcomes = self.calls(("drop", {}), ("drop_in_thread", {}), ("answer_from_thread", {"value": "kept"}),
                              ("no_such_command", {}))
        self.assertEqual(outcomes, [dropped, dropped, ["resolved", {"value": "kept", "from_main_thread": False}],
                                    ["rejected", "Command no_such_command not found"]])
        # The program is still up and answering afterwards.
        self.assertEqual(self.calls(("answer_from_thread", {"value": 1})),
                         [["resolved", {"value": 1, "from_main_thread": False}]])
        self.assertIsNone(self.driver.exit_status(), self.driver.exit_note())


if __name__ == "__main__":
    harness.require_private_bus()
    unittest.main()
