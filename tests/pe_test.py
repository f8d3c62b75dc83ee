#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A Windows build read as a file, by llvm-readobj: a console program for
the named CPU that imports only DLLs that every Windows has, Windows
Sockets 1.1 among them, carries its version resource, and is hardened
(ASLR, high-entropy on 64-bit, and DEP).

Usage: pe_test.py PROGRAM CPU VERSION   (CPU as CMake names it)
"""

import os
import sys
import unittest

sys.dont_write_bytecode = True  # no cache of compiled modules beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
import executable  # noqa: E402
import platforms  # noqa: E402

PROGRAM, CPU, VERSION = sys.argv[1:4]
del sys.argv[1:4]
ALLOWED = {"kernel32.dll", "wsock32.dll", "msvcrt.dll"}


class PortableExecutable(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.program = executable.read(PROGRAM)

    def test_a_console_program_for_the_cpu(self):
        rows = executable.rows_of(self.program, platforms.rows())
        self.assertIn(CPU, [row.cpu for row in rows], self.program[:5])
        self.assertEqual("IMAGE_SUBSYSTEM_WINDOWS_CUI", self.program.subsystem)

    def test_imports_only_what_every_windows_has(self):
        # Windows compares DLL names without case.
        imports = {name.lower() for name in self.program.imports}
        self.assertIn("wsock32.dll", imports)
        self.assertEqual(set(), imports - ALLOWED)

    def test_carries_its_version(self):
        strings = executable.version_strings(PROGRAM)
        self.assertEqual((VERSION, VERSION), (strings.get("FileVersion"), strings.get("ProductVersion")), strings)

    def test_hardened(self):
        # What the configure step found in force, in the program's folder.
        found = executable.configured_hardening(os.path.dirname(os.path.abspath(PROGRAM)))
        on, off = executable.in_force(found) if found else (None, ())
        self.assertEqual([], executable.hardening_faults(self.program, on, off))


if __name__ == "__main__":
    unittest.main(verbosity=2)
