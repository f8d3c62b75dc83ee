#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""What a program file says of itself, as LLVM's llvm-readobj reads it: ELF
of any CPU and byte order, PE (Windows) and Mach-O (macOS). Output this
reader does not know is an error, never a guess.

    program = read(path)        # a Program
    hardening_faults(program)   # [] or what a hardened program lacks
    rows_of(program, rows)      # the rows of platforms.txt it is built for

    tests/executable.py PROGRAM   prints those rows: name, arch, libc
"""

import collections
import os
import re
import struct
import subprocess
import sys

READOBJ = "llvm-readobj-14"
OPTIONS = {"elf": ["--file-headers", "--program-headers", "--dynamic-table", "--needed-libs",
                   "--dyn-syms", "--notes", "--arch-specific", "--string-dump=.interp"],
           "coff": ["--file-headers", "--coff-imports"],
           "mach-o": ["--file-headers", "--needed-libs", "--symbols"]}
# A program's format (elf, coff, mach-o); its header's CPU number, word size,
# byte order and ABI (hard or soft float on 32-bit ARM and MIPS); its kind
# (SharedObject, a PIE, or Executable); every flag named (the header's, the
# dynamic tags and their FLAGS); {ELF segment: its PF_ flags}; its loader,
# libraries, and symbols in and out; ELF notes; PE relocations, subsystem, DLLs.
Program = collections.namedtuple("Program", "format machine bits order abi kind flags segments "
                                 "interpreter needed undefined defined notes relocations subsystem "
                                 "imports")


class Unrecognised(ValueError):
    pass


def found(pattern, text, what):
    match = re.search(pattern, text, re.M)
    if not match:
        raise Unrecognised("%s says nothing this reader knows of %s" % (READOBJ, what))
    return match.group(1)


def blocks(text, opening):
    """The text of each block that starts with the line OPENING {."""
    pattern = r"^( *)%s \{\n(.*?)^\1\}" % re.escape(opening)
    return [block for _, block in re.findall(pattern, text, re.M | re.S)]


def names(text):
    """The flag names of a Flags [ ... ] listing: each line's first word."""
    return set(re.findall(r"^ +([A-Za-z_]\w*) \(0x", text, re.M))


def readobj(path, options):
    result = subprocess.run([READOBJ] + options + [path], capture_output=True, text=True)
    if result.returncode != 0:
        raise Unrecognised("%s: %s" % (READOBJ, result.stderr.strip()))
    return result.stdout


# The format that a file's first bytes open, so that one call of llvm-readobj
# reads it (each call costs a tenth of a second), whose own Format line must
# then agree; any other start is left to llvm-readobj to name.
MAGIC = {b"\x7fELF": "elf", b"MZ": "coff", b"\xcf\xfa\xed\xfe": "mach-o"}


def read(path):
    with open(path, "rb") as f:
        start = f.read(4)
    kind = next((kind for magic, kind in MAGIC.items() if start.startswith(magic)), None)
    if kind is None:
        kind = found(r"^Format: (elf|COFF|Mach-O)", readobj(path, ["--file-headers"]), "the format").lower()
    text = readobj(path, OPTIONS[kind])
    if found(r"^Format: (elf|COFF|Mach-O)", text, "the format").lower() != kind:
        raise Unrecognised("%s reads %s as another format than its first bytes open" % (READOBJ, path))
    machine = found(r"^  (?:Machine|CpuType): \S+ \((0x[0-9A-F]+)\)$", text, "the CPU")
    p = dict(format=kind, machine=int(machine, 16), order="little", abi=None, kind=None,
             bits=int(found(r"^AddressSize: (32|64)bit$", text, "the word size")), segments={},
             interpreter=None, needed=[], undefined=set(), defined=set(), notes="",
             relocations=False, subsystem=None, imports=[])
    if kind == "coff":
        optional = blocks(text, "ImageOptionalHeader")[0]
        size = found(r"BaseRelocationTableSize: (0x[0-9A-F]+)", optional, "relocations")
        p.update(subsystem=found(r"^  Subsystem: (\w+)", optional, "the subsystem"),
                 relocations=int(size, 16) > 0,
                 imports=[found(r"^  Name: (.*)$", i, "an import") for i in blocks(text, "Import")])
        flags = {name.replace("IMAGE_DLL_CHARACTERISTICS_", "") for name in names(optional)}
        return Program(flags=flags, **p)
    undefined = "Section: Undefined"
    if kind == "mach-o":
        p.update(kind=found(r"^  FileType: (\w+) \(", text, "the file's type"),
                 needed=re.findall(r"^  (/\S+)$", text, re.M))
        flags, undefined = names(blocks(text, "MachHeader")[0]), "Type: Undef"
    else:
        header = blocks(text, "ElfHeader")[0]
        p.update(order=found(r"DataEncoding: (Little|Big)Endian", header, "the byte order").lower(),
                 kind=found(r"^  Type: (\w+) \(", header, "the file's type"), notes=text)
        if p["machine"] == 40:  # 32-bit ARM: its float ABI, from its attributes
            vfp = re.search(r"TagName: ABI_VFP_args\n *Description: AAPCS VFP", text)
            p["abi"] = "hard" if vfp else "soft"
        elif p["machine"] == 8:  # MIPS: its float ABI, from its ABI flags
            fp = found(r"^  FP ABI: (Soft|Hard) float", text, "the float ABI")
            p["abi"] = fp.lower()
        flags = names(header)
        for segment in blocks(text, "ProgramHeader"):
            p["segments"][found(r"Type: (\S+) \(0x", segment, "a segment's type")] = names(segment)
        table = re.search(r"^DynamicSection \[.*?\n(.*?)^\]", text, re.M | re.S)
        for tag, value in re.findall(r"^  0x[0-9A-F]+ (\w+) +(.*)$", table and table.group(1) or "",
                                     re.M):
            flags.add(tag)
            if tag in ("FLAGS", "FLAGS_1"):
                flags.update(value.split())
            elif tag == "NEEDED":
                p["needed"].append(found(r"\[(.*)\]", value, "a library's name"))
        loader = re.search(r"^String dump of section '\.interp':\n\[ *0\] (.*)$", text, re.M)
        p["interpreter"] = loader and loader.group(1)
    for symbol in blocks(text, "Symbol"):
        name = found(r"Name: (\S*?)(?:@\S*)? \(\d+\)$", symbol, "a symbol's name")
        if name:
            p["undefined" if undefined in symbol else "defined"].add(name)
    return Program(flags=flags, **p)


def version_strings(path):
    """The strings of a Windows program's version resource, {name: value}:
    the VS_VERSIONINFO structure, from the data llvm-readobj dumps of it,
    walked as Windows reads it (each entry its length, its value's length
    and type, its key, then its value and its children, each on a 32-bit
    boundary); the String entries of its StringFileInfo, at any depth."""
    dump = readobj(path, ["--coff-resources"]).partition("Type: VERSIONINFO")[2]
    data = bytes.fromhex("".join(re.findall(r"^ +[0-9A-F]{4}: ((?:[0-9A-F]+ )*[0-9A-F]+) +\|", dump, re.M))
                         .replace(" ", ""))
    strings = {}

    def walk(at, end, depth):
        while at + 6 <= end:
            length, value_length, text = struct.unpack_from("<HHH", data, at)
            if length < 6 or at + length > end:
                return
            key_end = at + 6
            while data[key_end:key_end + 2] not in (b"\0\0", b""):
                key_end += 2
            key = data[at + 6:key_end].decode("utf-16-le", errors="replace")
            value_at = (key_end + 2 + 3) & ~3
            value = data[value_at:value_at + value_length * (2 if text else 1)]
            if depth == 3 and text:
                strings[key] = value.decode("utf-16-le", errors="replace").rstrip("\0")
            walk((value_at + len(value) + 3) & ~3, at + length, depth + 1)
            at = (at + length + 3) & ~3

    walk(0, len(data), 0)
    return strings


def is_static(program):
    return program.format == "elf" and not program.interpreter and not program.needed


# What a hardened program shows, by format: each feature as the configure
# step names it (hardening.txt), what the program lacks where the test over
# the reading fails. A static ELF program relocates itself (static-pie); it
# has its own stack protector, which no table lists.
POLICY = {
    "elf": [
        ("PIE", "not position-independent", lambda p: p.kind == "SharedObject" and "PIE" in p.flags),
        ("RELRO", "no RELRO segment", lambda p: "PT_GNU_RELRO" in p.segments),
        ("BIND_NOW", "bound lazily (no BIND_NOW)", lambda p: bool({"BIND_NOW", "NOW"} & p.flags)),
        ("non-executable stack", "an executable stack",
         lambda p: "PF_X" not in p.segments.get("PT_GNU_STACK", {"PF_X"})),
        ("stack protector", "no stack protector (__stack_chk_fail not imported)",
         lambda p: is_static(p) or "__stack_chk_fail" in p.undefined),
    ],
    "coff": [
        ("ASLR", "no DYNAMIC_BASE (ASLR)", lambda p: "DYNAMIC_BASE" in p.flags),
        ("ASLR", "no relocations, which ASLR needs to move it", lambda p: p.relocations),
        ("DEP", "no NX_COMPAT (DEP)", lambda p: "NX_COMPAT" in p.flags),
        ("high-entropy ASLR", "no HIGH_ENTROPY_VA (64-bit ASLR)", lambda p: "HIGH_ENTROPY_VA" in p.flags),
    ],
    "mach-o": [("PIE", "not position-independent (no MH_PIE)", lambda p: "MH_PIE" in p.flags)],
}
# The configure step's names that are another's here: a static program's
# position independence.
SAME_AS = {"static-pie": "PIE"}


def shown_features(program):
    """The features a program of its format shows, as POLICY names them:
    high-entropy ASLR on 64-bit Windows alone."""
    found = {feature for feature, _, _ in POLICY[program.format]}
    return found - {"high-entropy ASLR"} if program.format == "coff" and program.bits == 32 else found


def hardening_faults(program, on=None, off=()):
    """What the program lacks of the features ON (where None, every one its
    format shows), and what it shows of those OFF, which the build's own
    flags turned off."""
    on = shown_features(program) if on is None else {SAME_AS.get(f, f) for f in on}
    off = {SAME_AS.get(f, f) for f in off}
    faults = [fault for feature, fault, holds in POLICY[program.format]
              if feature in on and not holds(program)]
    faults += ["%s, which the build's own flags turned off" % feature for feature, _, holds
               in POLICY[program.format] if feature in off and holds(program)]
    return faults


def configured_hardening(build):
    """What the configure step of the build in the folder BUILD found, as it
    wrote it in hardening.txt: {"hardened", "theirs", "theirs off", "compiled
    only", "not taken": [feature, ...]}; None where it wrote nothing (the
    toolchain's own defaults, or hardening left to the build's own flags)."""
    path = os.path.join(build, "hardening.txt")
    if not os.path.isfile(path):
        return None
    with open(path) as f:
        lines = dict(line.split(":", 1) for line in f.read().splitlines() if ":" in line)
    return {key: [name for name in lines.get(key, "").strip().split(";") if name]
            for key in ["hardened", "theirs", "theirs off", "compiled only", "not taken"]}


def unaccounted(program, found):
    """The features the program's format shows that the configure step
    found neither in force, nor turned off, nor not taken: a step that
    forgot one."""
    said = {SAME_AS.get(f, f) for key in ["hardened", "theirs", "theirs off", "not taken"] for f in found[key]}
    return sorted(shown_features(program) - said)


def in_force(found):
    """The features a build's configure step found in force, and those its
    flags turned off: (on, off) for hardening_faults."""
    return found["hardened"] + found["theirs"], found["theirs off"]


def rows_of(program, rows):
    """The rows whose programs have this one's system, CPU, word size, byte
    order and ABI."""
    system = {"elf": "linux", "coff": "windows", "mach-o": "macos"}[program.format]
    return [r for r in rows if (r.os, r.machine, r.bits, r.order, r.abi) == (
        system, program.machine, program.bits, program.order, program.abi)]


if __name__ == "__main__":
    sys.dont_write_bytecode = True
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
    import platforms

    if len(sys.argv) != 2:
        sys.exit("usage: tests/executable.py PROGRAM")
    try:
        program = read(sys.argv[1])
    except Unrecognised as error:
        sys.exit("executable.py: %s: %s" % (sys.argv[1], error))
    for row in rows_of(program, platforms.rows()):
        print(row.name, row.arch, row.libc)
