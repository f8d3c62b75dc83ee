#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""scripts/executable.py against small programs built here with one
property each turned off, every answer checked against binutils' own
reading of the same file (readelf for ELF, objdump -p for PE), never
against the reader's constants: 64-bit and 32-bit ELF, little- and
big-endian, static and dynamic, and PE32+ and PE32.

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
# ELF compilers: (what they build for, the compiler).
# Debian's s390x C library has no start file for static-pie programs.
ELF_COMPILERS = [
    ("x86-64", "gcc", ()),
    ("i386", "i686-linux-gnu-gcc", ()),
    ("s390x, big-endian", "s390x-linux-gnu-gcc", ("static-pie",)),
]
# Each variant: (name, flags after the hardened ones, what readelf must then
# see of the property it turns off, if any), so that each fixture shows its
# fault to the independent reader too.
ELF_VARIANTS = [
    ("hardened", [], None),
    ("not position-independent", ["-fno-PIE", "-no-pie"], ("position-independent", False)),
    ("bound lazily", ["-Wl,-z,lazy"], ("bound now", False)),
    ("without RELRO", ["-Wl,-z,norelro"], ("relro", False)),
    ("an executable stack", ["-Wl,-z,execstack"], ("executable stack", True)),
    ("without the stack protector", ["-fno-stack-protector"], ("stack protector", False)),
    ("static", ["-static", "-fno-PIE", "-no-pie"], ("interpreter", False)),
    ("static-pie", ["-static-pie"], ("interpreter", False)),
    # Of type DYN, as a PIE is, but a library: no PIE flag.
    ("a shared library", ["-shared", "-fPIC"], ("position-independent", False)),
    # Edited after the link, with the property readelf then sees.
    ("no GNU_STACK segment", [], ("executable stack", True)),
    ("BIND_NOW in DT_FLAGS alone", [], ("bound now", True)),
    ("BIND_NOW in the old DT_BIND_NOW alone", ["-Wl,--disable-new-dtags"], ("bound now", True)),
]
# High-entropy ASLR is 64-bit only: the 32-bit linker knows no such option.
PE_COMPILERS = [("PE32+", "x86_64-w64-mingw32-gcc", ["-Wl,--high-entropy-va"], ()),
                ("PE32", "i686-w64-mingw32-gcc", [], ("without high-entropy ASLR",))]
PE_VARIANTS = [
    ("hardened", ["-Wl,--dynamicbase", "-Wl,--nxcompat"]),
    ("without ASLR", ["-Wl,--disable-dynamicbase"]),
    ("without DEP", ["-Wl,--disable-nxcompat"]),
    ("without high-entropy ASLR", ["-Wl,--disable-high-entropy-va"]),
    ("without relocations", ["-Wl,--disable-reloc-section"]),
]


def readelf(*arguments):
    return subprocess.run(["readelf", "-W"] + list(arguments), capture_output=True, text=True, check=True).stdout


def readelf_number(pattern, text):
    return int(re.search(pattern, text, re.M).group(1), 0)


def without_gnu_stack(path):
    """The GNU_STACK program header made PT_NULL (type 0), which readelf
    then shows as NULL: a program that says nothing of its stack."""
    header, segments = readelf("-h", path), readelf("-l", path)
    start = readelf_number(r"Start of program headers:\s+(\d+)", header)
    size = readelf_number(r"Size of program headers:\s+(\d+)", header)
    kinds = re.findall(r"^  (\w+)\s+0x", segments.split("Program Headers:")[1], re.M)
    with open(path, "r+b") as f:
        f.seek(start + size * kinds.index("GNU_STACK"))
        f.write(b"\0\0\0\0")


def without_flags_1_now(path):
    """The NOW bit (DF_1_NOW, whose value is 1 in the ELF format) cleared in
    FLAGS_1, leaving BIND_NOW to DT_FLAGS or DT_BIND_NOW; the entry is found
    by readelf's offsets and tag."""
    header, sections, dynamic = readelf("-h", path), readelf("-S", path), readelf("-d", path)
    order = ">" if "big endian" in header else "<"
    entry = "qQ" if "ELF64" in header else "iI"
    offset = int(re.search(r"\]\s+\.dynamic\s+DYNAMIC\s+[0-9a-f]+\s+([0-9a-f]+)", sections).group(1), 16)
    tag = readelf_number(r"^\s*(0x[0-9a-f]+)\s+\(FLAGS_1\)", dynamic)
    with open(path, "r+b") as f:
        data = bytearray(f.read())
        at = offset
        while True:
            kind, value = struct.unpack_from(order + entry, data, at)
            if kind == tag:
                struct.pack_into(order + entry, data, at, kind, value & ~1)
                break
            at += struct.calcsize(order + entry)
        f.seek(0)
        f.write(data)


EDITS = {"no GNU_STACK segment": without_gnu_stack, "BIND_NOW in DT_FLAGS alone": without_flags_1_now,
         "BIND_NOW in the old DT_BIND_NOW alone": without_flags_1_now}


def elf_truth(path):
    """What binutils' readelf says of the file."""
    header, segments, dynamic = readelf("-h", path), readelf("-l", path), readelf("-d", path)
    symbols = readelf("--dyn-syms", path)
    stack = re.search(r"^\s*GNU_STACK\s.*\s([R ][W ][E ])\s+0x[0-9a-f]+$", segments, re.M)
    flags = " ".join(re.findall(r"\((?:FLAGS|FLAGS_1)\)\s+(?:Flags:)?\s*(.*)$", dynamic, re.M)).split()
    return {
        "bits": 64 if "ELF64" in header else 32,
        "big-endian": "big endian" in header,
        "position-independent": "DYN " in header and "PIE" in flags,
        "interpreter": bool(re.search(r"Requesting program interpreter", segments)),
        "needed": re.findall(r"\(NEEDED\)\s+Shared library: \[(.*)\]", dynamic),
        "relro": bool(re.search(r"^\s*GNU_RELRO\s", segments, re.M)),
        "bound now": "BIND_NOW" in flags or "NOW" in flags or "(BIND_NOW)" in dynamic,
        "executable stack": stack is None or "E" in stack.group(1),
        "stack protector": bool(re.search(r"\sUND\s+__stack_chk_fail(@\S*)?( \(\d+\))?$", symbols, re.M)),
    }


def elf_reading(info):
    """What executable.py says of the same properties."""
    faults = executable.hardening_faults(info)
    return {
        "bits": info.bits,
        "big-endian": info.order == ">",
        "position-independent": not any(f.startswith("not position-independent") for f in faults),
        "interpreter": info.interpreter() is not None,
        "needed": info.needed(),
        "relro": "no RELRO segment" not in faults,
        "bound now": "bound lazily (no BIND_NOW)" not in faults,
        "executable stack": "an executable stack" in faults,
        # The check of a dynamically linked program; a static one has its
        # own __stack_chk_fail, which no table lists.
        "stack protector": ("no stack protector (__stack_chk_fail not imported)" not in faults
                            if info.needed() else "__stack_chk_fail" in info.undefined_symbols()),
    }


def pe_truth(path, objdump):
    """What binutils' objdump -p says of the file."""
    dump = subprocess.run([objdump, "-p", path], capture_output=True, text=True, check=True).stdout
    characteristics = dump.split("DllCharacteristics", 1)[1].split("\n\n", 1)[0]
    relocations = re.search(r"^Entry 5 [0-9a-f]+ ([0-9a-f]+) Base Relocation Directory", dump, re.M)
    return {
        "bits": 64 if re.search(r"^Magic\s+020b", dump, re.M) else 32,
        "ASLR": "DYNAMIC_BASE" in characteristics,
        "DEP": "NX_COMPAT" in characteristics,
        "high-entropy ASLR": "HIGH_ENTROPY_VA" in characteristics,
        "relocations": relocations is not None and int(relocations.group(1), 16) > 0,
    }


def pe_reading(info):
    faults = executable.hardening_faults(info)
    return {
        "bits": info.bits,
        "ASLR": "no DYNAMIC_BASE (ASLR)" not in faults,
        "DEP": "no NX_COMPAT (DEP)" not in faults,
        "high-entropy ASLR": info.bits == 64 and "no HIGH_ENTROPY_VA (64-bit ASLR)" not in faults,
        "relocations": bool(info.directories[5][1]),
    }


class Reader(unittest.TestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="nettell-executable-")
        cls.source = os.path.join(cls.work, "program.c")
        with open(cls.source, "wb") as f:
            f.write(PROGRAM)
        # Every fixture built at once, a compiler on each core.
        builds = [(compiler, HARDENED + flags, cpu + variant) for cpu, compiler, unbuilt in ELF_COMPILERS
                  for variant, flags, _ in ELF_VARIANTS if variant not in unbuilt]
        builds += [(compiler, ["-O2"] + own + flags, kind + variant + ".exe") for kind, compiler, own, unbuilt
                   in PE_COMPILERS for variant, flags in PE_VARIANTS if variant not in unbuilt]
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

    def build(self, compiler, flags, name):
        if self.built[name] is None:
            if os.environ.get("CI") == "true":
                self.fail("%s is not installed" % compiler)
            self.skipTest("%s is not installed" % compiler)
        return self.built[name]

    def test_elf(self):
        for cpu, compiler, unbuilt in ELF_COMPILERS:
            for variant, flags, shown in ELF_VARIANTS:
                if variant in unbuilt:
                    continue
                with self.subTest(cpu=cpu, variant=variant):
                    path = self.build(compiler, HARDENED + flags, cpu + variant)
                    if variant in EDITS:
                        EDITS[variant](path)
                    truth = elf_truth(path)
                    if shown:
                        self.assertEqual(shown[1], truth[shown[0]], "the fixture lacks its fault: %r" % truth)
                    self.assertEqual(truth, elf_reading(executable.read(path)))
                    if variant == "hardened":
                        self.assertEqual([], executable.hardening_faults(executable.read(path)))

    def test_pe(self):
        for kind, compiler, own, unbuilt in PE_COMPILERS:
            objdump = compiler.replace("-gcc", "-objdump")
            for variant, flags in PE_VARIANTS:
                if variant in unbuilt:
                    continue
                with self.subTest(kind=kind, variant=variant):
                    path = self.build(compiler, ["-O2"] + own + flags, kind + variant + ".exe")
                    truth = pe_truth(path, objdump)
                    self.assertEqual(truth, pe_reading(executable.read(path)))
                    if variant == "hardened":
                        self.assertEqual([], executable.hardening_faults(executable.read(path)))


if __name__ == "__main__":
    unittest.main(verbosity=2)
