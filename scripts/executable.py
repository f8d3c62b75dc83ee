# SPDX-License-Identifier: MIT
"""What a program file says of itself, read from its bytes: the CPU and
word size it is built for, what it loads, and how it is hardened. ELF (any
CPU, either byte order) and PE (Windows). Used by scripts/check-release and
by the tests; needs nothing but Python.

    info = read(path_or_bytes)   # an Elf or a Pe
    hardening_faults(info)       # [] or what a hardened program lacks
"""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import platforms  # noqa: E402

# ELF
ET_EXEC, ET_DYN = 2, 3
PT_DYNAMIC, PT_INTERP = 2, 3
PT_GNU_STACK, PT_GNU_RELRO = 0x6474E551, 0x6474E552
PF_X = 1
DT_NULL, DT_NEEDED, DT_STRTAB, DT_STRSZ, DT_BIND_NOW, DT_FLAGS, DT_FLAGS_1 = 0, 1, 5, 10, 24, 30, 0x6FFFFFFB
DF_BIND_NOW, DF_1_NOW, DF_1_PIE = 0x8, 0x1, 0x08000000
SHT_DYNSYM = 11

# Each CPU's number in the program's header, named as the table of builds
# names the CPU.
def machines(system):
    return {row.machine: row.cpu for row in platforms.rows() if row.os == system}


ELF_MACHINES = machines("linux")

# PE
PE_MACHINES = machines("windows")
DYNAMIC_BASE, NX_COMPAT, HIGH_ENTROPY_VA = 0x40, 0x100, 0x20
IMAGE_DIRECTORY_ENTRY_BASERELOC = 5


class Elf:
    """An ELF file's header, segments, dynamic entries and dynamic symbols.
    Each dynamic entry is (tag, value, file offset of its value)."""

    def __init__(self, data):
        if data[:4] != b"\x7fELF":
            raise ValueError("not an ELF file")
        self.data = data
        self.bits = 64 if data[4] == 2 else 32
        self.order = "<" if data[5] == 1 else ">"
        self.type, machine = self.unpack("HH", 16)
        self.machine = machine
        self.cpu = ELF_MACHINES.get(machine, "machine %d" % machine)
        if self.bits == 64:
            phoff, shoff = self.unpack("QQ", 32)
            phentsize, phnum, shentsize, shnum = self.unpack("HHHH", 54)
        else:
            phoff, shoff = self.unpack("II", 28)
            phentsize, phnum, shentsize, shnum = self.unpack("HHHH", 42)
        self.segments = []  # (type, flags, offset, vaddr, filesz)
        for i in range(phnum):
            at = phoff + i * phentsize
            if self.bits == 64:
                kind, flags, offset, vaddr, _, filesz = self.unpack("IIQQQQ", at)
            else:
                kind, offset, vaddr, _, filesz, _, flags = self.unpack("IIIIIII", at)
            self.segments.append((kind, flags, offset, vaddr, filesz))
        self.sections = []  # (type, offset, size, link, entsize)
        for i in range(shnum if shoff else 0):
            at = shoff + i * shentsize
            if self.bits == 64:
                _, kind, _, _, offset, size, link, _, _, entsize = self.unpack("IIQQQQIIQQ", at)
            else:
                _, kind, _, _, offset, size, link, _, _, entsize = self.unpack("IIIIIIIIII", at)
            self.sections.append((kind, offset, size, link, entsize))
        self.dynamic = self._dynamic()

    def unpack(self, fields, at):
        return struct.unpack_from(self.order + fields, self.data, at)

    def has_segment(self, kind):
        return any(s[0] == kind for s in self.segments)

    def _dynamic(self):
        entries = []
        for kind, _, offset, _, filesz in self.segments:
            if kind != PT_DYNAMIC:
                continue
            size = 16 if self.bits == 64 else 8
            for at in range(offset, offset + filesz, size):
                tag, value = self.unpack("qQ" if self.bits == 64 else "iI", at)
                if tag == DT_NULL:
                    break
                entries.append((tag, value, at + size // 2))
        return entries

    def dynamic_value(self, tag, default=0):
        values = [value for t, value, _ in self.dynamic if t == tag]
        return values[0] if values else default

    def _string(self, table_offset, index):
        start = table_offset + index
        return self.data[start : self.data.index(b"\0", start)].decode("latin-1")

    def _file_offset(self, address):
        for kind, _, offset, vaddr, filesz in self.segments:
            if kind == 1 and vaddr <= address < vaddr + filesz:  # PT_LOAD
                return offset + address - vaddr
        raise ValueError("address %#x is in no segment" % address)

    def interpreter(self):
        """The loader it asks for, or None."""
        for kind, _, offset, _, filesz in self.segments:
            if kind == PT_INTERP:
                return self.data[offset : offset + filesz].split(b"\0")[0].decode("latin-1")
        return None

    def needed(self):
        """The libraries it names, in order."""
        if not self.dynamic_value(DT_STRTAB):
            return []
        strings = self._file_offset(self.dynamic_value(DT_STRTAB))
        return [self._string(strings, value) for tag, value, _ in self.dynamic if tag == DT_NEEDED]

    def dynamic_symbols(self):
        """{name: whether it defines it} of its dynamic symbol table, which
        stripping leaves: what it takes from a library, or gives one."""
        symbols = {}
        for kind, offset, size, link, entsize in self.sections:
            if kind != SHT_DYNSYM or not entsize:
                continue
            strings = self.sections[link][1]
            for at in range(offset + entsize, offset + size, entsize):
                if self.bits == 64:
                    name, _, _, shndx = self.unpack("IBBH", at)
                else:
                    name, _, _, _, _, shndx = self.unpack("IIIBBH", at)
                if name:
                    symbols[self._string(strings, name).split("@")[0]] = shndx != 0
        return symbols

    def undefined_symbols(self):
        return {name for name, defined in self.dynamic_symbols().items() if not defined}

    def is_static(self):
        return not self.has_segment(PT_INTERP) and not self.needed()


class Pe:
    """A PE file's machine, word size, DLL characteristics and data
    directories; characteristics_offset is where those flags stand."""

    def __init__(self, data):
        if data[:2] != b"MZ":
            raise ValueError("not a PE file")
        self.data = data
        header = struct.unpack_from("<I", data, 0x3C)[0]
        if data[header : header + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        machine = struct.unpack_from("<H", data, header + 4)[0]
        self.machine = machine
        self.cpu = PE_MACHINES.get(machine, "machine %#x" % machine)
        optional = header + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        self.bits = 64 if magic == 0x20B else 32
        self.subsystem = struct.unpack_from("<H", data, optional + 68)[0]
        self.characteristics_offset = optional + 70
        self.characteristics = struct.unpack_from("<H", data, self.characteristics_offset)[0]
        directories = optional + (112 if self.bits == 64 else 96)
        self.directories = [struct.unpack_from("<II", data, directories + 8 * i) for i in range(16)]


def read(program):
    """An Elf or a Pe of a path or of bytes."""
    if isinstance(program, str):
        with open(program, "rb") as f:
            program = f.read()
    return Pe(program) if program[:2] == b"MZ" else Elf(program)


def hardening_faults(info):
    """What a hardened program lacks: ELF position-independent (static-pie
    where it is static), RELRO with immediate binding, a stack that is not
    executable, and, linked dynamically, the stack protector's failure
    routine imported; PE with ASLR (high-entropy on 64-bit) and DEP."""
    faults = []
    if isinstance(info, Pe):
        wanted = [(DYNAMIC_BASE, "DYNAMIC_BASE (ASLR)"), (NX_COMPAT, "NX_COMPAT (DEP)")]
        if info.bits == 64:
            wanted.append((HIGH_ENTROPY_VA, "HIGH_ENTROPY_VA (64-bit ASLR)"))
        faults += ["no " + name for flag, name in wanted if not info.characteristics & flag]
        if info.characteristics & DYNAMIC_BASE and not info.directories[IMAGE_DIRECTORY_ENTRY_BASERELOC][1]:
            faults.append("DYNAMIC_BASE without relocations, which the loader needs to move it")
        return faults
    static = info.is_static()
    if info.type != ET_DYN or not info.dynamic_value(DT_FLAGS_1) & DF_1_PIE:
        faults.append("not position-independent (%s)" % ("static-pie" if static else "PIE"))
    if static and info.has_segment(PT_INTERP):
        faults.append("asks for a loader")
    if not info.has_segment(PT_GNU_RELRO):
        faults.append("no RELRO segment")
    # Immediate binding, as DT_FLAGS, DT_FLAGS_1 or the older DT_BIND_NOW says it.
    if not (info.dynamic_value(DT_FLAGS) & DF_BIND_NOW or info.dynamic_value(DT_FLAGS_1) & DF_1_NOW
            or any(tag == DT_BIND_NOW for tag, _, _ in info.dynamic)):
        faults.append("bound lazily (no BIND_NOW)")
    stacks = [flags for kind, flags, *_ in info.segments if kind == PT_GNU_STACK]
    if not stacks or stacks[0] & PF_X:
        faults.append("an executable stack")
    if not static and "__stack_chk_fail" not in info.undefined_symbols():
        faults.append("no stack protector (__stack_chk_fail not imported)")
    return faults
