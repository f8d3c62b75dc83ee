#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The built nettell on this machine, outside any private namespace.

Only localhost and 127.0.0.1 are looked up here: the hosts file answers
them and no query leaves the machine. Expected bytes come from the C
library's own answer (libc_answer).

Environment: NETTELL and LIBC_ANSWER name the two programs; NETTELL_CPU the
CPU the toolchain builds for, as CMake names it; NETTELL_PLAIN_CALLS=1 where
the user asked for the plain lookup calls, NETTELL_HARDENING=0 where they
turned hardening off. The C library is learned from the answer program
(resolver_test.learn_library); the rest is read from the program file
itself, by llvm-readobj (tests/executable.py).
"""

import json
import os
import re
import shlex
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True  # no cache of compiled modules beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from resolver_test import (  # noqa: E402
    NETTELL,
    LIBC_ANSWER,
    EMULATOR,
    LIBRARY,
    VERBOSE_RELEASE,
    VERBOSE_START,
    Bytes,
    expected_from_libc,
)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import executable  # noqa: E402
import brief_result  # noqa: E402

import platforms  # noqa: E402

# The C library's own name for itself, which a dynamic program needs.
SONAMES = {"glibc": "libc.so.6", "musl": "libc.so"}
PROGRAM = executable.read(NETTELL)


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
        output = subprocess.run(EMULATOR + [NETTELL, "/v", "localhost"], stdout=subprocess.PIPE, timeout=60).stdout
        reference = int(re.search(rb"returned address (-?\d+)", output).group(1))
        bits = PROGRAM.bits
        self.assertNotEqual(0, reference)
        self.assertTrue(-(2 ** (bits - 1)) <= reference < 2 ** (bits - 1), reference)

    def test_status_only(self):
        result = subprocess.run(EMULATOR + [NETTELL, "-h"], stdout=subprocess.PIPE, timeout=60)
        self.assertRegex(result.stdout, rb"^nettell [^\r\n]+\r\r\nStatus: [^\r\n]+\r\r\n$")
        self.assertEqual(0, result.returncode)

    def test_built_for_the_cpu(self):
        # The rows of the table whose programs are what this one is (its
        # CPU's number, word size, byte order and ABI): this build's CPU is
        # theirs.
        rows = executable.rows_of(PROGRAM, platforms.rows())
        self.assertIn(os.environ["NETTELL_CPU"], [row.cpu for row in rows], PROGRAM[:5])

    @unittest.skipIf(os.environ.get("NETTELL_HARDENING") == "0", "the user turned hardening off")
    def test_hardened(self):
        # What the configure step found in force, read back from the
        # program: position-independent (static-pie when static), RELRO
        # with immediate binding, no executable stack, the stack protector;
        # and what the build's own flags turned off, not there. Every one
        # where the step added none (the toolchain's own defaults).
        found = os.environ.get("NETTELL_BUILD") and executable.configured_hardening(os.environ["NETTELL_BUILD"])
        on, off = executable.in_force(found) if found else (None, ())
        self.assertEqual([], executable.hardening_faults(PROGRAM, on, off))
        if found:
            self.assertEqual([], executable.unaccounted(PROGRAM, found), "named nowhere in hardening.txt")

    @unittest.skipUnless(os.environ.get("NETTELL_BUILD"), "no build folder named")
    def test_hardening_as_the_configure_step_says(self):
        # Each feature the configure step names is read back: from the
        # program where it shows there, else from the compile commands that
        # CMake records for nettell's own sources. A feature said to be
        # compiled in but not in force must not be carried, and is compiled.
        claims = read_claims()
        notes = PROGRAM.notes
        carried = {"CET": "x86 feature: IBT, SHSTK" in notes,
                   "branch protection": "AArch64 feature: BTI, PAC" in notes}
        flags = compile_flags()
        self.assertTrue(flags, "no compile of src/ in compile_commands.json")
        for feature in claims["hardened"] + claims["compiled only"]:
            with self.subTest(feature=feature):
                if feature in carried:
                    self.assertEqual(feature in claims["hardened"], carried[feature], notes)
                for flag in FEATURE_FLAGS.get(feature.split("=")[0], []):
                    flag = flag.replace("LEVEL", feature.partition("=")[2])
                    self.assertTrue(all(flag in words for words in flags), "%s not in every compile" % flag)

    @unittest.skipUnless(os.environ.get("NETTELL_BUILD") and os.environ.get("NETTELL_HARDENING") == "1"
                         and os.environ.get("NETTELL_CHECK_LINKS") == "1", "not a hardened plain build")
    def test_compiled_as_a_hardened_glibc_build_for_x86_64(self):
        # What glibc on x86-64 takes, whatever the configure step says or
        # the build's own flags chose: each optimised compile of nettell's
        # sources there has every one of these, the last word of each kind
        # deciding.
        flags = compile_flags()
        if LIBRARY != "glibc" or os.environ["NETTELL_CPU"] != "x86_64" or not flags or not any(
                re.fullmatch(r"-O[1-3s]?", word) for word in flags[0]):
            self.skipTest("not an optimised glibc build for x86-64")
        for words in flags:
            last = {}
            for word in words:
                for kind, pattern in [("fortify", r"-[DU]_FORTIFY_SOURCE(=.*)?"),
                                      ("clash", r"-f(no-)?stack-clash-protection"),
                                      ("assertions", r"-[DU]_GLIBCXX_ASSERTIONS(=.*)?"),
                                      ("cet", r"-f(no-)?cf-protection(=.*)?")]:
                    if re.fullmatch(pattern, word):
                        last[kind] = word
            self.assertRegex(last.get("fortify", ""), r"^-D_FORTIFY_SOURCE=[23]$", words)
            self.assertEqual("-fstack-clash-protection", last.get("clash"), words)
            self.assertRegex(last.get("assertions", ""), r"^-D_GLIBCXX_ASSERTIONS(=1)?$", words)
            self.assertIn(last.get("cet"), ["-fcf-protection", "-fcf-protection=full"], words)

    @unittest.skipUnless(os.environ.get("NETTELL_CHECK_LINKS") == "1", "a sanitized build links its runtime")
    def test_links_nothing_but_the_c_library(self):
        if executable.is_static(PROGRAM):
            # One static executable: no loader, no library.
            self.assertEqual([], PROGRAM.needed)
        else:
            # The C library, and on some CPUs (glibc on arm64) its loader,
            # which holds the stack protector's guard.
            self.assertIn(LIBRARY, SONAMES, "a C library these tests do not know")
            loader = os.path.basename(PROGRAM.interpreter)
            self.assertEqual([SONAMES[LIBRARY]], [name for name in PROGRAM.needed if name != loader])

    @unittest.skipIf(executable.is_static(PROGRAM), "a static executable holds the C library's own definitions")
    def test_asks_the_lookup_calls_of_its_c_library(self):
        # glibc and musl have the reentrant calls, which the program asks
        # unless the user chose the plain ones; the plain ones always: they
        # answer what does not fit the reentrant calls' space. Read from the
        # dynamic symbol table, which stripping and link-time optimisation
        # leave.
        self.assertIn(LIBRARY, SONAMES, "a C library these tests do not know")
        called = PROGRAM.undefined
        reentrant = os.environ.get("NETTELL_PLAIN_CALLS") != "1"
        for name in ["gethostbyname", "gethostbyaddr"]:
            self.assertIn(name, called)
            self.assertEqual(reentrant, name + "_r" in called, name + "_r")

    @unittest.skipIf(executable.is_static(PROGRAM), "a static executable holds the C library's own definitions")
    def test_defines_no_c_library_name(self):
        # The sockets layer's calls carry the C library's names; given to
        # the libraries, they would replace the C library's own.
        names = {"gethostbyname", "gethostbyaddr", "gethostname", "inet_ntoa", "WSAStartup",
                 "WSACleanup", "WSAGetLastError"}
        self.assertEqual(set(), names & PROGRAM.defined)


# The compile flags that show each feature the configure step names
# (LEVEL: the level it names after "=").
FEATURE_FLAGS = {
    "stack protector": ["-fstack-protector-strong"],
    "stack clash protection": ["-fstack-clash-protection"],
    "_FORTIFY_SOURCE": ["-D_FORTIFY_SOURCE=LEVEL"],
    "_GLIBCXX_ASSERTIONS": ["-D_GLIBCXX_ASSERTIONS"],
    "CET": ["-fcf-protection=full"],
    "branch protection": ["-mbranch-protection=standard"],
}


def read_claims():
    """The features the configure step names: {"hardened": [...], "compiled
    only": [...]}, from hardening.txt in the build folder."""
    with open(os.path.join(os.environ["NETTELL_BUILD"], "hardening.txt")) as f:
        lines = dict(line.split(": ", 1) for line in f.read().splitlines() if ": " in line)
    return {key: [name for name in lines.get(key, "").split(";") if name] for key in ["hardened", "compiled only"]}


def compile_flags():
    """Each compile of nettell's own sources (src/), as CMake records it:
    a list of its words, the build's own flags included."""
    with open(os.path.join(os.environ["NETTELL_BUILD"], "compile_commands.json")) as f:
        commands = json.load(f)
    sources = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "src", "")
    return [shlex.split(entry["command"]) for entry in commands
            if os.path.join(entry["directory"], entry["file"]).startswith(sources)]


def expected_trace(target):
    if target[0].isdigit():
        return b'gethostbyaddr( "%s", 4, PF_INET ) returned address N' % target.encode()
    return b'gethostbyname( "%s" ) returned address N' % target.encode()


if __name__ == "__main__":
    if not (os.access(NETTELL, os.X_OK) and os.access(LIBC_ANSWER, os.X_OK)):
        sys.exit("set NETTELL and LIBC_ANSWER to the built programs")
    brief_result.main()
