# SPDX-License-Identifier: MIT
"""What a program file says of itself, as LLVM's llvm-readobj reads it: ELF of
any CPU and either byte order, PE (Windows) and Mach-O (macOS). Used by
scripts/check-release and the tests.

    program = read(path)        # a Program
    hardening_faults(program)   # [] or what a hardened program lacks
    rows_of(program, rows)      # the rows of platforms.txt it is built for

    scripts/executable.py PROGRAM   prints those rows: name, arch and libc

Output the reader does not recognise is an error, not a guess.
"""

import collections
import os
import re
import subprocess
import sys

READOBJ = "llvm-readobj-14"
OPTIONS = {
    "elf": ["--file-headers", "--program-headers", "--dynamic-table", "--needed-libs", "--dyn-syms",
            "--notes", "--arch-specific", "--string-dump=.interp"],
    "coff": ["--file-headers", "--coff-imports"],
    "mach-o": ["--file-headers", "--needed-libs", "--symbols"],
}
Program = collections.namedtuple("Program", [
    "format",      # elf, coff or mach-o
    "machine",     # the CPU's number in the header: ELF e_machine, PE Machine, Mach-O cputype
    "bits", "order", "abi",  # the word size, the byte order; hard or soft float on 32-bit ARM
    "kind",        # the file's type: SharedObject (a PIE) or Executable on ELF and Mach-O
    "flags",       # every flag named: header, dynamic section (FLAGS, FLAGS_1), PE characteristics
    "segments",    # {ELF segment type: its PF_ flags}
    "interpreter", "needed",  # the loader it asks for, or None; the libraries it names
    "undefined", "defined",   # the names it takes from libraries, and those it gives
    "notes",       # the text of its ELF notes
    "relocations", "subsystem", "imports",  # PE: base relocations there; IMAGE_SUBSYSTEM_...; DLLs
])


class Unrecognised(ValueError):
    pass


def found(pattern, text, what):
    match = re.search(pattern, text, re.M)
    if not match:
        raise Unrecognised("%s says nothing this reader knows of %s" % (READOBJ, what))
    return match.group(1)


def blocks(text, opening):
    """The text of each block that starts with the line OPENING {."""
    return re.findall(r"^( *)%s \{\n(.*?)^\1\}" % re.escape(opening), text, re.M | re.S)


def read(path):
    summary = readobj(path, ["--file-headers"])
    kind = found(r"^Format: (elf|COFF|Mach-O)", summary, "the file's format").lower()
    text = readobj(path, OPTIONS[kind])
    common = dict(format=kind, bits=int(found(r"^AddressSize: (32|64)bit$", text, "the word size")),
                  order="little", abi=None, kind=None, segments={}, interpreter=None, needed=[],
                  undefined=set(), defined=set(), notes="", relocations=False, subsystem=None, imports=[])
    if kind == "elf":
        return elf(text, common)
    if kind == "coff":
        return coff(text, common)
    return mach_o(text, common)


def readobj(path, options):
    result = subprocess.run([READOBJ] + options + [path], capture_output=True, text=True)
    if result.returncode != 0:
        raise Unrecognised("%s: %s" % (READOBJ, result.stderr.strip()))
    return result.stdout


def names(text):
    """The flag names of a Flags [ ... ] listing: each line's first word."""
    return set(re.findall(r"^ +([A-Za-z_][A-Za-z0-9_]*) \(0x", text, re.M))


def elf(text, common):
    header = blocks(text, "ElfHeader")[0][1]
    common.update(
        machine=int(found(r"^  Machine: \w+ \((0x[0-9A-F]+)\)$", header, "the CPU"), 16),
        order=found(r"DataEncoding: (Little|Big)Endian", header, "the byte order").lower(),
        kind=found(r"^  Type: (\w+) \(", header, "the file's type"), notes=text)
    if common["machine"] == 40:  # 32-bit ARM: its float ABI, from its attributes
        common["abi"] = "hard" if re.search(r"TagName: ABI_VFP_args\n *Description: AAPCS VFP", text) else "soft"
    flags = names(header)
    for _, segment in blocks(text, "ProgramHeader"):
        common["segments"][found(r"Type: (PT_\w+)", segment, "a segment's type")] = names(segment)
    table = re.search(r"^DynamicSection \[.*?\n(.*?)^\]", text, re.M | re.S)
    for tag, value in re.findall(r"^  0x[0-9A-F]+ (\w+) +(.*)$", table.group(1) if table else "", re.M):
        flags.add(tag)
        if tag in ("FLAGS", "FLAGS_1"):
            flags.update(value.split())
        elif tag == "NEEDED":
            common["needed"].append(found(r"\[(.*)\]", value, "a library's name"))
    for _, symbol in blocks(text, "Symbol"):
        name = found(r"Name: (\S*?)(?:@\S*)? \(\d+\)$", symbol, "a symbol's name")
        if name:
            undefined = "Section: Undefined" in symbol
            common["undefined" if undefined else "defined"].add(name)
    interpreter = re.search(r"^String dump of section '\.interp':\n\[ *0\] (.*)$", text, re.M)
    common["interpreter"] = interpreter and interpreter.group(1)
    return Program(flags=flags, **common)


def coff(text, common):
    optional = blocks(text, "ImageOptionalHeader")[0][1]
    common.update(machine=int(found(r"^  Machine: \w+ \((0x[0-9A-F]+)\)$", text, "the CPU"), 16),
                  subsystem=found(r"^  Subsystem: (\w+)", optional, "the subsystem"),
                  relocations=int(found(r"BaseRelocationTableSize: (0x[0-9A-F]+)", optional, "relocations"), 16) > 0,
                  imports=[found(r"^  Name: (.*)$", body, "an import's name") for _, body in blocks(text, "Import")])
    flags = {name.replace("IMAGE_DLL_CHARACTERISTICS_", "") for name in names(optional)}
    return Program(flags=flags, **common)


def mach_o(text, common):
    common.update(machine=int(found(r"^  CpuType: \w+ \((0x[0-9A-F]+)\)$", text, "the CPU"), 16),
                  kind=found(r"^  FileType: (\w+) \(", text, "the file's type"), needed=re.findall(r"^  (/\S+)$", text, re.M))
    for _, symbol in blocks(text, "Symbol"):
        name = found(r"Name: (\S*) \(\d+\)$", symbol, "a symbol's name")
        if name:
            common["undefined" if "Type: Undef" in symbol else "defined"].add(name)
    return Program(flags=names(blocks(text, "MachHeader")[0][1]), **common)


def version_strings(path):
    """The strings of a Windows program's version resource, {name: value},
    from the data of the resource as llvm-readobj dumps it (UTF-16)."""
    dump = readobj(path, ["--coff-resources"]).partition("Type: VERSIONINFO")[2]
    words = re.findall(r"^ +[0-9A-F]{4}: ((?:[0-9A-F]+ )*[0-9A-F]+) +\|", dump, re.M)
    text = bytes.fromhex("".join(words).replace(" ", "")).decode("utf-16-le", errors="replace")
    return dict(re.findall(r"(\w+)\0+([^\0]+)", text))


def is_static(program):
    return program.format == "elf" and not program.interpreter and not program.needed


# What a hardened program shows, by format: what it lacks where the test
# over the reading fails. A static ELF program relocates itself
# (static-pie); it has its own stack protector, which no table lists.
POLICY = {
    "elf": [
        ("not position-independent", lambda p: p.kind == "SharedObject" and "PIE" in p.flags),
        ("no RELRO segment", lambda p: "PT_GNU_RELRO" in p.segments),
        ("bound lazily (no BIND_NOW)", lambda p: bool({"BIND_NOW", "NOW"} & p.flags)),
        ("an executable stack", lambda p: "PF_X" not in p.segments.get("PT_GNU_STACK", {"PF_X"})),
        ("no stack protector (__stack_chk_fail not imported)",
         lambda p: is_static(p) or "__stack_chk_fail" in p.undefined),
    ],
    "coff": [
        ("no DYNAMIC_BASE (ASLR)", lambda p: "DYNAMIC_BASE" in p.flags),
        ("no relocations, which ASLR needs to move it", lambda p: p.relocations),
        ("no NX_COMPAT (DEP)", lambda p: "NX_COMPAT" in p.flags),
        ("no HIGH_ENTROPY_VA (64-bit ASLR)", lambda p: p.bits == 32 or "HIGH_ENTROPY_VA" in p.flags),
    ],
    "mach-o": [("not position-independent (no MH_PIE)", lambda p: "MH_PIE" in p.flags)],
}


def hardening_faults(program):
    return [fault for fault, holds in POLICY[program.format] if not holds(program)]


def rows_of(program, rows):
    """The rows whose programs have this one's format, CPU, word size, byte
    order and ABI."""
    systems = {"elf": "linux", "coff": "windows", "mach-o": "macos"}
    return [row for row in rows if row.os == systems[program.format] and row.machine == program.machine
            and row.bits == program.bits and row.order == program.order and row.abi == program.abi]


if __name__ == "__main__":
    sys.dont_write_bytecode = True
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import platforms

    if len(sys.argv) != 2:
        sys.exit("usage: scripts/executable.py PROGRAM")
    for row in rows_of(read(sys.argv[1]), platforms.rows()):
        print(row.name, row.arch, row.libc)
