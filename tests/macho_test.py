#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The macOS build, which cannot run here, read as a file: a Mach-O
executable for the named CPU, position-independent as the toolchain links
every program, that loads macOS's system library and nothing else, and
looks hosts up with the plain calls, as macOS has no reentrant ones.

Usage: macho_test.py PROGRAM arm64|x86_64
"""

import os
import struct
import sys
import unittest

sys.dont_write_bytecode = True  # no cache of compiled modules beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
import platforms  # noqa: E402

PROGRAM, ARCH = sys.argv[1], sys.argv[2]
# Each macOS CPU's number in the Mach-O header, by the table of builds.
CPU_TYPES = {row.cpu: row.machine for row in platforms.rows() if row.os == "macos"}
LC_LOAD_DYLIB, LC_LOAD_WEAK_DYLIB, LC_REEXPORT_DYLIB = 0xC, 0x80000018, 0x8000001F
MH_PIE = 0x200000  # the loader places the program at a random address


def load_commands(data):
    count = struct.unpack_from("<I", data, 16)[0]
    at = 32  # the 64-bit header's size
    for _ in range(count):
        command, size = struct.unpack_from("<II", data, at)
        yield command, data[at : at + size]
        at += size


class MachO(unittest.TestCase):
    def setUp(self):
        with open(PROGRAM, "rb") as program:
            self.data = program.read()

    def test_an_executable_for_the_cpu(self):
        magic, cpu, _, filetype = struct.unpack_from("<IIII", self.data)
        self.assertEqual(0xFEEDFACF, magic)
        self.assertEqual(CPU_TYPES[ARCH], cpu)
        self.assertEqual(2, filetype)  # MH_EXECUTE

    def test_position_independent(self):
        flags = struct.unpack_from("<I", self.data, 24)[0]
        self.assertTrue(flags & MH_PIE, "no MH_PIE: flags %#x" % flags)

    def test_loads_the_system_library_alone(self):
        libraries = []
        for command, body in load_commands(self.data):
            if command in (LC_LOAD_DYLIB, LC_LOAD_WEAK_DYLIB, LC_REEXPORT_DYLIB):
                offset = struct.unpack_from("<I", body, 8)[0]
                libraries.append(body[offset:].split(b"\0")[0].decode())
        self.assertEqual(["/usr/lib/libSystem.B.dylib"], libraries)

    def test_asks_the_plain_lookups(self):
        for name in [b"_gethostbyname", b"_gethostbyaddr"]:
            self.assertIn(name + b"\0", self.data)
            self.assertNotIn(name + b"_r\0", self.data)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
