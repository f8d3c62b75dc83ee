#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""brief_result against a small suite whose one fault fails many cases."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))

# Fifty cases of one loop fail alike; one case of its own fails too, and
# another passes.
SUITE = """
import sys, unittest
sys.dont_write_bytecode = True
sys.path.insert(0, %r)
import brief_result
class Golden(unittest.TestCase):
    def test_a_fault_of_its_own(self):
        self.fail("its own")
    def test_alike(self):
        for case in range(FAILING):
            with self.subTest(case=case):
                self.assertEqual(b"a\\r\\n", b"b\\r\\n")
    def test_passes(self):
        pass
brief_result.main()
""" % HERE


def run_suite(failing, **environment):
    with tempfile.NamedTemporaryFile("w", suffix=".py") as suite:
        suite.write(SUITE.replace("FAILING", str(failing)))
        suite.flush()
        return subprocess.run([sys.executable, suite.name], capture_output=True, text=True,
                              env=dict(os.environ, **dict(dict(NETTELL_SHOW_ALL=""), **environment)))


class BriefResult(unittest.TestCase):
    def test_shows_the_first_few_and_counts_the_rest(self):
        result = run_suite(50)
        self.assertEqual(1, result.returncode, result.stderr)
        self.assertEqual(5, result.stderr.count("\nFAIL: "), result.stderr)
        self.assertEqual(5, result.stderr.count("... FAIL"), result.stderr)
        self.assertIn("\n46 more failing cases, not shown", result.stderr)
        self.assertLess(len(result.stderr.splitlines()), 60)

    def test_all_shown_when_asked(self):
        result = run_suite(50, NETTELL_SHOW_ALL="1")
        self.assertEqual(1, result.returncode, result.stderr)
        self.assertEqual(51, result.stderr.count("\nFAIL: "), result.stderr)
        self.assertNotIn("more failing cases", result.stderr)

    def test_few_failures_all_shown(self):
        result = run_suite(3)
        self.assertEqual(1, result.returncode, result.stderr)
        self.assertEqual(4, result.stderr.count("\nFAIL: "), result.stderr)
        self.assertNotIn("more failing cases", result.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
