#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The macOS build, which cannot run here, read as a file by llvm-readobj:
a Mach-O executable for the named CPU, position-independent as the
toolchain links every program, that loads macOS's system library and
nothing else, and looks hosts up with the plain calls, as macOS has no
reentrant ones.

Usage: macho_test.py PROGRAM arm64|x86_64
"""

import os
import sys
import unittest

sys.dont_write_bytecode = True  # no cache of compiled modules beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
import executable  # noqa: E402
import platforms  # noqa: E402

PROGRAM, ARCH = sys.argv[1], sys.argv[2]


class MachO(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.program = executable.read(PROGRAM)

    def test_an_executable_for_the_cpu(self):
        self.assertEqual("mach-o", self.program.format)
        self.assertEqual("Executable", self.program.kind)
        rows = executable.rows_of(self.program, platforms.rows())
        self.assertIn(ARCH, [row.cpu for row in rows], self.program[:5])

    def test_position_independent(self):
        self.assertEqual([], executable.hardening_faults(self.program))

    def test_loads_the_system_library_alone(self):
        self.assertEqual(["/usr/lib/libSystem.B.dylib"], self.program.needed)

    def test_asks_the_plain_lookups(self):
        for name in ["_gethostbyname", "_gethostbyaddr"]:
            self.assertIn(name, self.program.undefined)
            self.assertNotIn(name + "_r", self.program.undefined)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
