#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The built nettell on this machine, outside any private namespace.

Only localhost and 127.0.0.1 are looked up here: the hosts file answers
them and no query leaves the machine. Expected bytes come from the C
library's own answer (libc_answer).

Environment: NETTELL and LIBC_ANSWER name the two programs; NETTELL_CPU the
CPU the toolchain builds for, as CMake names it; NETTELL_PLAIN_CALLS=1 where
the user asked for the plain lookup calls; NM the nm that reads them. The C
library is learned from the answer program (resolver_test.learn_library).
"""

import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from resolver_test import (  # noqa: E402
    NETTELL,
    LIBC_ANSWER,
    EMULATOR,
    LIBRARY,
    VERBOSE_RELEASE,
    VERBOSE_START,
    Bytes,
    elf_machine,
    expected_from_libc,
)

NM = os.environ.get("NM") or "nm"
# Each CPU as CMake names it, and as readelf names its ELF machine.
ELF_MACHINES = {
    "x86_64": "X86-64",
    "aarch64": "AArch64",
    "i386": "Intel 80386",
    "i686": "Intel 80386",
    "s390x": "IBM S/390",
    "armv7l": "ARM",
    "arm": "ARM",
    "riscv64": "RISC-V",
    "ppc64le": "PowerPC64",
}
# The C library's own name for itself, which a dynamic program needs.
SONAMES = {"glibc": "libc.so.6", "musl": "libc.so"}




def is_static(program):
    """Whether the program asks for no loader, as readelf tells."""
    if not os.access(program, os.R_OK):
        return False
    headers = subprocess.run(["readelf", "-l", program], capture_output=True, text=True, check=True).stdout
    return "INTERP" not in headers


class OnThisMachine(Bytes):
    def test_localhost_and_its_address(self):
        for target in ["localhost", "127.0.0.1"]:
            expected, status, answer = expected_from_libc(target)
            self.assertEqual("found", answer[0])
            self.assertRun([target], expected, 0)
            self.assertRun(["/v", target], VERBOSE_START + expected_trace(target) + expected + VERBOSE_RELEASE, 0)

    def test_references_are_signed_numbers_of_the_word_size(self):
        # A record's reference is its address read as a signed integer as
        # wide as a pointer: negative above 2 GiB on a 32-bit CPU, never 0.
        output = subprocess.run(EMULATOR + [NETTELL, "/v", "localhost"], stdout=subprocess.PIPE).stdout
        reference = int(re.search(rb"returned address (-?\d+)", output).group(1))
        header = subprocess.run(["readelf", "-h", NETTELL], capture_output=True, text=True, check=True).stdout
        bits = 32 if re.search(r"Class:\s*ELF32", header) else 64
        self.assertNotEqual(0, reference)
        self.assertTrue(-(2 ** (bits - 1)) <= reference < 2 ** (bits - 1), reference)

    def test_status_only(self):
        result = subprocess.run(EMULATOR + [NETTELL, "-h"], stdout=subprocess.PIPE)
        self.assertRegex(result.stdout, rb"^nettell [^\r\n]+\r\r\nStatus: [^\r\n]+\r\r\n$")
        self.assertEqual(0, result.returncode)

    def test_built_for_the_cpu(self):
        cpu = os.environ["NETTELL_CPU"]
        self.assertIn(cpu, ELF_MACHINES, "a CPU these tests do not know")
        self.assertIn(ELF_MACHINES[cpu], elf_machine(NETTELL))

    @unittest.skipUnless(os.environ.get("NETTELL_CHECK_LINKS") == "1", "a sanitized build links its runtime")
    def test_links_nothing_but_the_c_library(self):
        dynamic = subprocess.run(["readelf", "-d", NETTELL], capture_output=True, text=True, check=True).stdout
        needed = sorted(line.split("[")[1].rstrip("]") for line in dynamic.splitlines() if "(NEEDED)" in line)
        if is_static(NETTELL):
            # One static executable: no loader, no library.
            self.assertEqual([], needed)
            self.assertIn("statically linked", subprocess.run(["file", NETTELL], capture_output=True,
                                                              text=True, check=True).stdout)
        else:
            self.assertIn(LIBRARY, SONAMES, "a C library these tests do not know")
            self.assertEqual([SONAMES[LIBRARY]], needed)


    @unittest.skipIf(is_static(NETTELL), "a static executable holds the C library's own definitions")
    def test_asks_the_lookup_calls_of_its_c_library(self):
        # glibc and musl have the reentrant calls, which the program asks
        # unless the user chose the plain ones; the plain ones always: they
        # answer what does not fit the reentrant calls' space.
        self.assertIn(LIBRARY, SONAMES, "a C library these tests do not know")
        symbols = subprocess.run([NM, "--undefined-only", NETTELL], capture_output=True, text=True,
                                 check=True).stdout
        called = {line.split()[-1].split("@")[0] for line in symbols.splitlines()}
        reentrant = os.environ.get("NETTELL_PLAIN_CALLS") != "1"
        for name in ["gethostbyname", "gethostbyaddr"]:
            self.assertIn(name, called)
            self.assertEqual(reentrant, name + "_r" in called, name + "_r")

    @unittest.skipIf(is_static(NETTELL), "a static executable holds the C library's own definitions")
    def test_defines_no_c_library_name(self):
        # The sockets layer's calls carry the C library's names; defined
        # outside their namespace they would replace the C library's own.
        names = {"gethostbyname", "gethostbyaddr", "gethostname", "inet_ntoa", "WSAStartup",
                 "WSACleanup", "WSAGetLastError"}
        symbols = subprocess.run([NM, "--defined-only", NETTELL], capture_output=True, text=True,
                                 check=True).stdout
        defined = {line.split()[-1] for line in symbols.splitlines()}
        self.assertEqual(set(), names & defined)
        self.assertTrue(any("7sockets13gethostbyname" in symbol for symbol in defined))


def expected_trace(target):
    if target[0].isdigit():
        return b'gethostbyaddr( "%s", 4, PF_INET ) returned address N' % target.encode()
    return b'gethostbyname( "%s" ) returned address N' % target.encode()


if __name__ == "__main__":
    if not (os.access(NETTELL, os.X_OK) and os.access(LIBC_ANSWER, os.X_OK)):
        sys.exit("set NETTELL and LIBC_ANSWER to the built programs")
    unittest.main(verbosity=2)
