#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The end-to-end suite's own helpers against stand-ins: its retry of a
program that Wine did not start, and its report of how two outputs differ.
"""

import os
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no cache of compiled modules beside the sources
# The suite as the Windows build runs it: its retry is for Wine alone.
os.environ["NETTELL_PLATFORM"] = "windows"
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import resolver_test  # noqa: E402

# A program that fails as Wine does when it does not start one, as told.
STAND_IN = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "wine_stand_in.sh")


class Retry(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        self.count = os.path.join(self.work.name, "count")
        self.log = os.path.join(self.work.name, "retries")

    def tearDown(self):
        resolver_test.WINDOWS = True
        self.work.cleanup()

    def run_stand_in(self, how, fails, text, status, to_file=False):
        with open(self.count, "w") as f:
            f.write("0")
        open(self.log, "w").close()
        os.environ.update(COUNT=self.count, HOW=how, FAILS=str(fails), TEXT=text, STATUS=str(status),
                          NETTELL_RETRY_LOG=self.log)
        try:
            if to_file:
                with tempfile.TemporaryFile() as output:
                    result = resolver_test.run_program(["sh", STAND_IN], stdout=output, stderr=subprocess.DEVNULL)
            else:
                result = resolver_test.run_program(["sh", STAND_IN], capture_output=True)
        finally:
            del os.environ["NETTELL_RETRY_LOG"]
        with open(self.count) as f, open(self.log) as g:
            return result, int(f.read()), len(g.read().splitlines())

    def test_runs_again_where_wine_did_not_start_it(self):
        # (what, how it fails, failures, text, status, to a file,
        #  the status and output wanted, the runs wanted)
        rows = [
            ("runs at once", "silent", 0, "answer\\r\\n", 0, False, 0, b"answer\r\n", 1),
            ("its own failure, with output", "silent", 0, "Host not found\\r\\n", 1, False, 1, b"Host not found\r\n", 1),
            ("not started once, silently", "silent", 1, "answer\\r\\n", 0, False, 0, b"answer\r\n", 2),
            ("not started twice, silently, to a file", "silent", 2, "answer\\r\\n", 0, True, 0, b"answer\r\n", 3),
            ("never started", "silent", 5, "answer\\r\\n", 0, False, 53, b"", 3),
            ("start.exe could not start it once", "start", 1, "answer\\r\\n", 0, False, 0, b"answer\r\n", 2),
            ("start.exe's words from the program, another status", "silent", 0,
             "Application could not be started\\r\\n", 2, False, 2, b"Application could not be started\r\n", 1),
        ]
        for what, how, fails, text, status, to_file, want_status, want_output, want_runs in rows:
            with self.subTest(what):
                result, runs, counted = self.run_stand_in(how, fails, text, status, to_file)
                self.assertEqual((want_status, want_output, want_runs), (result.returncode, result.stdout, runs))
                self.assertEqual(runs - 1, counted, "each retry counted")

    def test_no_retry_off_windows(self):
        resolver_test.WINDOWS = False
        result, runs, counted = self.run_stand_in("silent", 1, "answer\\r\\n", 0)
        self.assertEqual((53, 1, 0), (result.returncode, runs, counted))


class Difference(unittest.TestCase):
    def test_shows_where_and_how_two_outputs_differ(self):
        long_line = b"x" * 5000
        # (expected, actual, what the report must hold)
        rows = [
            (b"\r\r\na -> 1\r\r\n", b"\r\r\na => 1\r\r\n",
             ["expected 12 bytes in 3 lines, got 12 bytes in 3 lines; line 2 differs at its byte 2",
              r"expected b'a -> 1\r\r'", r"got      b'a => 1\r\r'"]),
            # Far along a long line: a window around the byte, marked as cut.
            (b"\n" + long_line + b"A" + long_line + b"\n", b"\n" + long_line + b"B" + long_line + b"\n",
             ["line 2 differs at its byte 5000", "...b'" + "x" * 80 + "A" + "x" * 79 + "'...",
              "...b'" + "x" * 80 + "B" + "x" * 79 + "'..."]),
            (b"one\ntwo\n", b"one\n", ["expected 8 bytes in 3 lines, got 4 bytes in 2 lines; line 2 differs",
                                      "got      b''"]),
            (b"one\n", b"one\ntwo\n", ["line 2 differs at its byte 0", "expected b''", "got      b'two'"]),
            (b"one", b"one\ntwo", ["line 2 differs", "expected (no such line)"]),
        ]
        for expected, actual, wanted in rows:
            with self.subTest(expected=expected[:20], actual=actual[:20]):
                report = resolver_test.difference(expected, actual)
                for words in wanted:
                    self.assertIn(words, report)
                self.assertLess(len(report), 600)


if __name__ == "__main__":
    unittest.main(verbosity=2)
