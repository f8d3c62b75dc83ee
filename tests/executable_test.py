#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""tests/executable.py, the program reader over llvm-readobj, against
small programs built here with one hardening property each turned off:
each must show exactly the fault it was built with, on 64-bit and 32-bit
ELF, little- and big-endian, static and dynamic, and on PE32+ and PE32; and
each CPU's program must be told apart by its row of the table of builds
(ARM's hard and soft float, MIPS's two word sizes).

A compiler that is not installed leaves its rows out, and says so; under CI
(CI=true) every one must be there.
"""

import concurrent.futures
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no cache of compiled modules beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
import executable  # noqa: E402
import platforms  # noqa: E402

PROGRAM = b"""
#include <stdio.h>
#include <string.h>
int main(int argc, char **argv) {
  char copy[64];
  strncpy(copy, argc > 1 ? argv[1] : "x", sizeof copy - 1);
  copy[sizeof copy - 1] = 0;
  puts(copy);
  return 0;
}
"""

# Stripped, as the packages' programs are: the dynamic symbol table alone.
HARDENED = ["-O2", "-s", "-fPIE", "-pie", "-fstack-protector-all", "-Wl,-z,relro,-z,now", "-Wl,-z,noexecstack"]
# ELF compilers: what they build for, the compiler, its word size and byte
# order, the variants they leave out (Debian's s390x C library has no start
# file for static-pie programs).
ELF_COMPILERS = [
    ("x86-64", "gcc", (64, "little"), ()),
    ("i386", "i686-linux-gnu-gcc", (32, "little"), ()),
    ("s390x", "s390x-linux-gnu-gcc", (64, "big"), ("static-pie",)),
]
LAZY, PIC = "bound lazily (no BIND_NOW)", "not position-independent"
# Each variant: its name, the flags after the hardened ones, and the faults
# it must show.
ELF_VARIANTS = [
    ("hardened", [], []),
    ("not position-independent", ["-fno-PIE", "-no-pie"], [PIC]),
    ("bound lazily", ["-Wl,-z,lazy"], [LAZY]),
    ("without RELRO", ["-Wl,-z,norelro"], ["no RELRO segment"]),
    ("an executable stack", ["-Wl,-z,execstack"], ["an executable stack"]),
    ("without the stack protector", ["-fno-stack-protector"],
     ["no stack protector (__stack_chk_fail not imported)"]),
    # A static program that does not relocate itself has no dynamic section
    # at all, so no flag that binds it now either.
    ("static", ["-static", "-fno-PIE", "-no-pie"], [PIC, LAZY]),
    ("static-pie", ["-static-pie"], []),
    # Of the type a PIE has, but a library: no PIE flag.
    ("a shared library", ["-shared", "-fPIC"], [PIC]),
    # Edited after the link.
    ("no GNU_STACK segment", [], ["an executable stack"]),
    ("BIND_NOW in DT_FLAGS alone", [], []),
    ("BIND_NOW in the old DT_BIND_NOW alone", ["-Wl,--disable-new-dtags"], []),
]
# A program of each glibc CPU of the table, hardened, built by its row's
# compiler: {the compiler: the first row of the table it builds for}.
IDENTITIES = {}
for row in platforms.rows():
    if row.libc == "glibc" and row.runs != "read":
        IDENTITIES.setdefault(row.triplet + "-gcc" if row.triplet else "gcc", row.name)
# High-entropy ASLR is 64-bit only: the 32-bit linker knows no such option.
PE_COMPILERS = [("PE32+", "x86_64-w64-mingw32-gcc", ["-Wl,--high-entropy-va"], ()),
                ("PE32", "i686-w64-mingw32-gcc", [], ("without high-entropy ASLR",))]
# Each variant: its name, flags, the faults it must show, and on 64-bit
# those after them: without ASLR the linker drops its high-entropy form too,
# and without relocations ASLR itself.
ASLR, HIGH, RELOCATIONS = ("no DYNAMIC_BASE (ASLR)", "no HIGH_ENTROPY_VA (64-bit ASLR)",
                           "no relocations, which ASLR needs to move it")
PE_VARIANTS = [
    ("hardened", ["-Wl,--dynamicbase", "-Wl,--nxcompat"], [], []),
    ("without ASLR", ["-Wl,--disable-dynamicbase"], [ASLR], [HIGH]),
    ("without DEP", ["-Wl,--disable-nxcompat"], ["no NX_COMPAT (DEP)"], []),
    ("without high-entropy ASLR", ["-Wl,--disable-high-entropy-va"], [], [HIGH]),
    ("without relocations", ["-Wl,--disable-reloc-section"], [ASLR, RELOCATIONS], [HIGH]),
]


def readelf(*arguments):
    return subprocess.run(["readelf", "-W"] + list(arguments), capture_output=True, text=True, check=True).stdout


def without_gnu_stack(path):
    """The GNU_STACK program header made PT_NULL (type 0): a program that
    says nothing of its stack; where it is, readelf says."""
    header, segments = readelf("-h", path), readelf("-l", path)
    start = int(re.search(r"Start of program headers:\s+(\d+)", header).group(1))
    size = int(re.search(r"Size of program headers:\s+(\d+)", header).group(1))
    kinds = re.findall(r"^  (\w+)\s+0x", segments.split("Program Headers:")[1], re.M)
    with open(path, "r+b") as f:
        f.seek(start + size * kinds.index("GNU_STACK"))
        f.write(b"\0\0\0\0")


def without_flags_1_now(path):
    """The NOW bit (1) cleared in FLAGS_1, leaving BIND_NOW to DT_FLAGS or
    DT_BIND_NOW; the entry is found by readelf's offsets and tag."""
    header, sections, dynamic = readelf("-h", path), readelf("-S", path), readelf("-d", path)
    order = ">" if "big endian" in header else "<"
    entry = order + ("qQ" if "ELF64" in header else "iI")
    at = int(re.search(r"\]\s+\.dynamic\s+DYNAMIC\s+[0-9a-f]+\s+([0-9a-f]+)", sections).group(1), 16)
    tag = int(re.search(r"^\s*(0x[0-9a-f]+)\s+\(FLAGS_1\)", dynamic, re.M).group(1), 16)
    with open(path, "r+b") as f:
        data = bytearray(f.read())
        while struct.unpack_from(entry, data, at)[0] != tag:
            at += struct.calcsize(entry)
        struct.pack_into(entry, data, at, tag, struct.unpack_from(entry, data, at)[1] & ~1)
        f.seek(0)
        f.write(data)


EDITS = {"no GNU_STACK segment": without_gnu_stack, "BIND_NOW in DT_FLAGS alone": without_flags_1_now,
         "BIND_NOW in the old DT_BIND_NOW alone": without_flags_1_now}


class Reader(unittest.TestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="nettell-executable-")
        cls.source = os.path.join(cls.work, "program.c")
        with open(cls.source, "wb") as f:
            f.write(PROGRAM)
        # Every fixture built at once, a compiler on each core.
        builds = [(compiler, HARDENED + flags, cpu + variant) for cpu, compiler, _, unbuilt in ELF_COMPILERS
                  for variant, flags, _ in ELF_VARIANTS if variant not in unbuilt]
        builds += [(compiler, HARDENED, compiler) for compiler in IDENTITIES]
        builds += [(compiler, ["-O2"] + own + flags, kind + variant + ".exe") for kind, compiler, own, unbuilt
                   in PE_COMPILERS for variant, flags, _, _ in PE_VARIANTS if variant not in unbuilt]
        with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
            cls.built = dict(zip([name for _, _, name in builds], pool.map(lambda b: cls.compile(*b), builds)))

    @classmethod
    def compile(cls, compiler, flags, name):
        """The fixture's path, or None where its compiler is not installed."""
        if not shutil.which(compiler):
            return None
        output = os.path.join(cls.work, re.sub(r"[^\w.]+", "-", name))
        subprocess.run([compiler, cls.source, "-o", output] + flags, check=True, capture_output=True)
        return output

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def fixture(self, name):
        if self.built[name] is None:
            if os.environ.get("CI") == "true":
                self.fail("no compiler for %s" % name)
            self.skipTest("no compiler for %s" % name)
        return self.built[name]

    def test_elf(self):
        for cpu, _, layout, unbuilt in ELF_COMPILERS:
            for variant, _, faults in ELF_VARIANTS:
                if variant in unbuilt:
                    continue
                with self.subTest(cpu=cpu, variant=variant):
                    path = self.fixture(cpu + variant)
                    if variant in EDITS:
                        EDITS[variant](path)
                    program = executable.read(path)
                    self.assertEqual(faults, executable.hardening_faults(program))
                    self.assertEqual(variant.startswith("static"), executable.is_static(program))
                    self.assertEqual(layout, (program.bits, program.order))

    def test_each_cpu_is_its_row(self):
        """Read as its row's CPU number, word size, byte order and ABI (hard
        or soft float tells the two 32-bit ARM rows apart)."""
        rows = {row.name: row for row in platforms.rows()}
        for compiler, name in IDENTITIES.items():
            with self.subTest(compiler=compiler):
                program, row = executable.read(self.fixture(compiler)), rows[name]
                self.assertEqual((row.machine, row.bits, row.order, row.abi),
                                 (program.machine, program.bits, program.order, program.abi))
                # Its row, and only rows of its CPU, word size, byte order
                # and ABI: armel's program is never armhf's.
                found = executable.rows_of(program, rows.values())
                self.assertIn(row, found)
                self.assertEqual({(row.os, row.machine, row.bits, row.order, row.abi)},
                                 {(r.os, r.machine, r.bits, r.order, r.abi) for r in found})

    def test_hardening_as_the_configure_step_found(self):
        """Only the features in force are asked of a program, and those the
        build's own flags turned off must not be there; a static program's
        static-pie is its PIE."""
        lazy = self.fixture("x86-64bound lazily")
        hardened = self.fixture("x86-64hardened")
        # (what, the program, the features in force, those turned off, the faults)
        rows = [("every feature in force", hardened, None, [], []),
                ("lazily bound, BIND_NOW in force", lazy, None, [], [LAZY]),
                ("lazily bound, BIND_NOW not asked", lazy, ["PIE", "RELRO"], [], []),
                ("lazily bound, as the flags asked", lazy, [], ["BIND_NOW"], []),
                ("bound now, where the flags turned it off", hardened, [], ["BIND_NOW"],
                 ["BIND_NOW, which the build's own flags turned off"]),
                ("static-pie in force", self.fixture("x86-64static-pie"), ["static-pie"], [], []),
                ("static, static-pie in force", self.fixture("x86-64static"), ["static-pie"], [], [PIC])]
        for what, path, on, off, faults in rows:
            with self.subTest(what):
                self.assertEqual(faults, executable.hardening_faults(executable.read(path), on, off))

    def test_what_the_configure_step_found(self):
        """hardening.txt read back; a feature the step named nowhere is
        found out."""
        work = tempfile.mkdtemp(dir=self.work)
        with open(os.path.join(work, "hardening.txt"), "w") as f:
            f.write("hardened: RELRO;PIE\ntheirs: BIND_NOW\ntheirs off: stack protector\ncompiled only: CET\n"
                    "not taken: non-executable stack\n")
        found = executable.configured_hardening(work)
        self.assertEqual((["RELRO", "PIE", "BIND_NOW"], ["stack protector"]), executable.in_force(found))
        program = executable.read(self.fixture("x86-64hardened"))
        self.assertEqual([], executable.unaccounted(program, found))
        found["not taken"] = []
        self.assertEqual(["non-executable stack"], executable.unaccounted(program, found))
        self.assertIsNone(executable.configured_hardening(os.path.join(work, "nowhere")))

    def test_pe(self):
        for kind, _, _, unbuilt in PE_COMPILERS:
            for variant, _, faults, on_64_bits in PE_VARIANTS:
                if variant in unbuilt:
                    continue
                with self.subTest(kind=kind, variant=variant):
                    program = executable.read(self.fixture(kind + variant + ".exe"))
                    wanted = faults + (on_64_bits if kind == "PE32+" else [])
                    self.assertEqual(wanted, executable.hardening_faults(program))
                    self.assertEqual(64 if kind == "PE32+" else 32, program.bits)

    def test_mach_o(self):
        """A Mach-O header alone, with and without MH_PIE: macOS's one
        feature, position independence."""
        for what, flags, faults in [("with MH_PIE", 0x200000, []),
                                    ("without MH_PIE", 0, ["not position-independent (no MH_PIE)"])]:
            with self.subTest(what):
                path = os.path.join(self.work, "macho-%x" % flags)
                with open(path, "wb") as f:
                    # magic, CPU (arm64), subtype, type (an executable),
                    # load commands and their size, flags, reserved.
                    f.write(struct.pack("<IIIIIIII", 0xFEEDFACF, 0x100000C, 0, 2, 0, 0, flags, 0))
                program = executable.read(path)
                self.assertEqual(("mach-o", 64), (program.format, program.bits))
                self.assertEqual(faults, executable.hardening_faults(program))

    def test_output_it_does_not_know_is_an_error(self):
        path = os.path.join(self.work, "text")
        with open(path, "w") as f:
            f.write("not a program\n")
        with self.assertRaises(executable.Unrecognised):
            executable.read(path)
        # The command says so in one line, with no traceback.
        said = subprocess.run([sys.executable, executable.__file__, path], capture_output=True, text=True)
        self.assertEqual((1, ""), (said.returncode, said.stdout))
        self.assertRegex(said.stderr, r"^executable.py: %s: llvm-readobj-14: [^\n]*\n$" % re.escape(path))

    def test_output_that_lacks_what_it_reads_is_refused(self):
        """llvm-readobj's real output of a program with one thing the reader
        reads taken out: refused, naming what it missed, never a guess."""
        # (the fixture, what the refusal names, the line taken out: its first match)
        cases = [("x86-64hardened", "the format", r"^Format: .*\n"),
                 ("x86-64hardened", "the CPU", r"^  Machine: .*\n"),
                 ("x86-64hardened", "the word size", r"^AddressSize: .*\n"),
                 ("x86-64hardened", "the byte order", r"^    DataEncoding: .*\n"),
                 ("x86-64hardened", "the file's type", r"^  Type: SharedObject.*\n"),
                 ("x86-64hardened", "a segment's type", r"^    Type: PT_\w+ .*\n"),
                 ("x86-64hardened", "a symbol's name", r"(?<=  Symbol \{\n)    Name: .*\n"),
                 ("x86-64hardened", "a library's name", r"(?<=Shared library: )\[.*\]"),
                 ("PE32+hardened.exe", "the CPU", r"^  Machine: .*\n"),
                 ("PE32+hardened.exe", "the subsystem", r"^  Subsystem: .*\n"),
                 ("PE32+hardened.exe", "relocations", r"^ +BaseRelocationTableSize: .*\n"),
                 ("PE32+hardened.exe", "an import", r"(?<=Import \{\n)  Name: .*\n")]
        real = executable.readobj
        for fixture, what, line in cases:
            with self.subTest(fixture=fixture, what=what):
                output = real(self.fixture(fixture), executable.OPTIONS[
                    "coff" if fixture.endswith(".exe") else "elf"] + ["--file-headers"])
                self.assertRegex(output, re.compile(line, re.M), "the fixture's output has no such line")
                try:
                    executable.readobj = lambda path, options: re.sub(line, "", real(path, options),
                                                                      count=1, flags=re.M)
                    with self.assertRaisesRegex(executable.Unrecognised, " of %s$" % re.escape(what)):
                        executable.read(self.fixture(fixture))
                finally:
                    executable.readobj = real

    def test_a_format_its_first_bytes_do_not_open_is_refused(self):
        real = executable.readobj
        try:
            executable.readobj = lambda path, options: real(path, options).replace("Format: elf", "Format: COFF", 1)
            with self.assertRaisesRegex(executable.Unrecognised, "another format than its first bytes"):
                executable.read(self.fixture("x86-64hardened"))
        finally:
            executable.readobj = real


if __name__ == "__main__":
    unittest.main(verbosity=2)
