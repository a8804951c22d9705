#!/usr/bin/env python3
"""The test main's deadline: a test still running after it is named and fails its program; tests
that each end inside it pass, however long the program runs."""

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

    def test_listing_the_tests_starts_no_deadline(self):
        r = subprocess.run([PROBE, "--gtest_list_tests"], env=dict(os.environ, KORVID_TEST_DEADLINE_SECS="1"),
                           capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("AReaderThatNeverYields", r.stdout)


if __name__ == "__main__":
    unittest.main()
