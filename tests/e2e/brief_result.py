# SPDX-License-Identifier: MIT
"""A unittest runner for suites whose one broken line fails hundreds of
cases alike: the first SHOWN failing cases are shown in full, as unittest
shows them, and the rest only counted, so the report of a broken change
reads in one screen. NETTELL_SHOW_ALL=1 shows every failing case.

    import brief_result
    brief_result.main()
"""

import os
import unittest

SHOWN = 5


class BriefResult(unittest.TextTestResult):
    """Once SHOWN cases have failed, further failures are counted, neither
    named as they happen nor printed at the end."""

    def __init__(self, *arguments, **keywords):
        super().__init__(*arguments, **keywords)
        self.shown = 1 << 30 if os.environ.get("NETTELL_SHOW_ALL", "0") not in ("", "0") else SHOWN
        self.unshown = 0

    def _past_the_shown(self):
        return len(self.errors) + len(self.failures) >= self.shown

    def addSubTest(self, test, subtest, err):
        if err is not None and self._past_the_shown():
            self.unshown += 1
            return
        super().addSubTest(test, subtest, err)

    def addFailure(self, test, err):
        if self._past_the_shown():
            self.unshown += 1
            return
        super().addFailure(test, err)

    def addError(self, test, err):
        if self._past_the_shown():
            self.unshown += 1
            return
        super().addError(test, err)

    def wasSuccessful(self):
        return self.unshown == 0 and super().wasSuccessful()

    def printErrors(self):
        super().printErrors()
        if self.unshown:
            self.stream.writeln(self.separator1)
            self.stream.writeln("%d more failing cases, not shown (NETTELL_SHOW_ALL=1 shows them)" % self.unshown)
            self.stream.flush()


def main():
    unittest.main(verbosity=2, testRunner=unittest.TextTestRunner(resultclass=BriefResult, verbosity=2))
