#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The texts of the Windows ZIP, as the build makes them: every line of the
README, the licence and the manual ends in exactly CR LF; the README says
how to run nettell and read its status in cmd and PowerShell and where the
hosts file is; the manual names this version for Windows, says where the
hosts file is, and has none of the Unix-only parts.

Usage: windows_texts_test.py FOLDER VERSION   (FOLDER: the build's windows/)
"""

import os
import re
import sys
import unittest

FOLDER, VERSION = sys.argv[1], sys.argv[2]
del sys.argv[1:3]
HOSTS = b"System32\\drivers\\etc\\hosts"
# Each text: what it must say, and what it must not.
TEXTS = {
    "README.txt": ([b"%ERRORLEVEL%", b"$LASTEXITCODE", HOSTS, b".\\nettell", VERSION.encode()],
                   [b"cmake", b"apt-get", b"Debian"]),
    "nettell.txt": ([HOSTS, b"nettell %s for Windows" % VERSION.encode()],
                    [b"nsswitch.conf", b"tr -d", b"Debian", b"resolv.conf", b"getent(1)", b"NETTELL(1)"]),
    "LICENSE.txt": ([b"Permission is hereby granted"], []),
}


def lines_end_in_crlf(data):
    """Every line ends in exactly CR LF: no bare LF, no lone CR, no CR CR LF."""
    return re.fullmatch(rb"([^\r\n]*\r\n)+", data) is not None


class WindowsTexts(unittest.TestCase):
    def test_the_line_end_rule(self):
        rows = [(b"one\r\ntwo\r\n", True), (b"one\r\ntwo", False), (b"one\r\ntwo\n", False),
                (b"one\ntwo\r\n", False), (b"o\rne\r\ntwo\r\n", False), (b"one\r\r\ntwo\r\n", False)]
        for data, good in rows:
            self.assertEqual(good, lines_end_in_crlf(data), data)

    def test_each_text(self):
        for name, (says, unix) in TEXTS.items():
            with self.subTest(name), open(os.path.join(FOLDER, name), "rb") as f:
                data = f.read()
                self.assertTrue(lines_end_in_crlf(data), "a line of %s does not end in CR LF" % name)
                self.assertEqual([], [word for word in says if word not in data])
                self.assertEqual([], [word for word in unix if word in data])
        with open(os.path.join(FOLDER, "nettell.txt"), "rb") as f:
            self.assertNotRegex(f.read(), rb"\n *\$ ", "a Unix prompt in the Windows manual")


if __name__ == "__main__":
    unittest.main(verbosity=2)
