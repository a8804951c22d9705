#!/usr/bin/env python3
"""The test main's deadline: a test still running after it is named and fails its program; tests
that each end inside it pass, however long the program runs; an exit held past its own bound
fails the program naming the threads still there."""

import os
import subprocess
import sys
import time
import unittest

PROBE = sys.argv.pop(1) if len(sys.argv) > 1 else ""


class Deadline(unittest.TestCase):
    def test_a_hung_test_fails_by_name(self):
        env = dict(os.environ, KORVID_TEST_DEADLINE_SECS="4")
        start = time.monotonic()
        r = subprocess.run([PROBE], env=env, capture_output=True, text=True, timeout=100)
        took = time.monotonic() - start
        out = r.stdout + r.stderr
        self.assertEqual(r.returncode, 1, out)
        self.assertIn("[       OK ] Deadline.ATestTakingMostOfTheBoundPasses", out)
        self.assertIn("[       OK ] Deadline.SoDoesTheNextTheBoundIsEachTests", out)
        self.assertIn("[  FAILED  ] Deadline.AReaderThatNeverYields: still running after its deadline of 4 s "
                      "(KORVID_TEST_DEADLINE_SECS)", out)
        self.assertLess(took, 60, "ended by the deadline, not the time-out")

    def test_an_exit_held_past_its_bound_fails_naming_the_threads(self):
        env = dict(os.environ, KORVID_TEST_DEADLINE_SECS="4", KORVID_TEST_EXIT_SECS="2", KORVID_PROBE_HOLD_EXIT="1")
        start = time.monotonic()
        r = subprocess.run([PROBE, "--gtest_filter=Deadline.SoDoes*"], env=env, capture_output=True, text=True,
                           timeout=100)
        took = time.monotonic() - start
        out = r.stdout + r.stderr
        self.assertIn("[       OK ] Deadline.SoDoesTheNextTheBoundIsEachTests", out)
        self.assertEqual(r.returncode, 1, out)
        self.assertIn("[  FAILED  ] the program's exit after its last test: still running after its deadline of 2 s "
                      "(KORVID_TEST_EXIT_SECS)", out)
        self.assertRegex(out, r"thread \d+ «held-at-exit» waits in ")
        self.assertLess(took, 60, "ended by the exit's bound, not the time-out")

    def test_listing_the_tests_starts_no_deadline(self):
        r = subprocess.run([PROBE, "--gtest_list_tests"], env=dict(os.environ, KORVID_TEST_DEADLINE_SECS="1"),
                           capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("AReaderThatNeverYields", r.stdout)


if __name__ == "__main__":
    unittest.main()
