#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A Windows build read as a file: a console program for the named CPU
that imports only DLLs that every Windows has, Windows Sockets 1.1 among
them, carries its version resource, and is hardened (ASLR, high-entropy on
64-bit, and DEP).

Usage: pe_test.py PROGRAM CPU VERSION   (CPU as CMake names it)
"""

import os
import struct
import sys
import unittest

sys.dont_write_bytecode = True  # no cache of compiled modules beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
import executable  # noqa: E402
import platforms  # noqa: E402

PROGRAM, CPU, VERSION = sys.argv[1:4]
del sys.argv[1:4]
# Each Windows CPU's number in the PE header, by the table of builds.
MACHINES = {row.cpu: row.machine for row in platforms.rows() if row.os == "windows"}
CONSOLE = 3  # IMAGE_SUBSYSTEM_WINDOWS_CUI
ALLOWED = {"kernel32.dll", "wsock32.dll", "msvcrt.dll"}


class Image:
    """The headers, sections and data directories of a PE file."""

    def __init__(self, data):
        self.data = data
        header = struct.unpack_from("<I", data, 0x3C)[0]
        assert data[header : header + 4] == b"PE\0\0", "no PE signature"
        self.machine, sections, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", data, header + 4)
        optional = header + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        self.subsystem = struct.unpack_from("<H", data, optional + 68)[0]
        directories = optional + (112 if magic == 0x20B else 96)  # PE32+ or PE32
        self.directories = [struct.unpack_from("<II", data, directories + 8 * i) for i in range(16)]
        self.sections = []
        for i in range(sections):
            at = optional + optional_size + 40 * i
            size, address, raw_size, raw = struct.unpack_from("<IIII", data, at + 8)
            self.sections.append((address, max(size, raw_size), raw))

    def offset(self, rva):
        for address, size, raw in self.sections:
            if address <= rva < address + size:
                return raw + rva - address
        raise AssertionError("address %#x is in no section" % rva)

    def text(self, rva):
        at = self.offset(rva)
        return self.data[at : self.data.index(b"\0", at)].decode()

    def imports(self):
        rva = self.directories[1][0]
        names, at = [], self.offset(rva)
        while True:
            name = struct.unpack_from("<IIIII", self.data, at)[3]
            if name == 0:
                return names
            names.append(self.text(name))
            at += 20


class PortableExecutable(unittest.TestCase):
    def setUp(self):
        with open(PROGRAM, "rb") as program:
            self.image = Image(program.read())

    def test_a_console_program_for_the_cpu(self):
        self.assertEqual(MACHINES[CPU], self.image.machine)
        self.assertEqual(CONSOLE, self.image.subsystem)

    def test_imports_only_what_every_windows_has(self):
        imports = {name.lower() for name in self.image.imports()}
        self.assertIn("wsock32.dll", imports)
        self.assertEqual(set(), imports - ALLOWED)

    def test_carries_its_version(self):
        rva, size = self.image.directories[2]
        self.assertNotEqual(0, size, "no resources")
        # The resource directory's top level: named entries, then by ID;
        # RT_VERSION is 16.
        at = self.image.offset(rva)
        named, numbered = struct.unpack_from("<HH", self.image.data, at + 12)
        ids = [struct.unpack_from("<I", self.image.data, at + 16 + 8 * i)[0] for i in range(named, named + numbered)]
        self.assertIn(16, ids)
        for field in ["FileVersion", "ProductVersion"]:
            wanted = field.encode("utf-16-le") + b"\0\0"
            self.assertIn(wanted, self.image.data)
            # The value, after padding to a 4-byte boundary, up to its NUL.
            at = self.image.data.index(wanted) + len(wanted)
            at += -at % 4
            end = at
            while self.image.data[end : end + 2] != b"\0\0":
                end += 2
            self.assertEqual(VERSION, self.image.data[at:end].decode("utf-16-le"), field)

    def test_hardened(self):
        self.assertEqual([], executable.hardening_faults(executable.read(PROGRAM)))


if __name__ == "__main__":
    unittest.main(verbosity=2)
