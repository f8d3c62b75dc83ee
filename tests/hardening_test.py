#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""cmake/hardening.cmake, configured against the build's own flags and
against compilers that lack a feature: what it says, what it writes in
hardening.txt, and, where the case builds nettell, what the program is.

- A packager's choice is an option matched whole: defines of other names,
  a warning and a folder that hold the features' words decide nothing, and
  every feature is in force; options that turn features off are obeyed,
  in each of their forms.
- What the toolchain does not take is said, and not added: a compiler that
  refuses a flag, one that ignores -static-pie (as zig's does) and links
  static-pie with -static and -pie, one that links no static-pie program at
  all; FORTIFY where nothing is optimised, under a sanitizer, with a C
  library that has no fortified functions, and with a compiler that
  fortifies by default; CET compiled in but not in force.
- A Windows packager's own stack protector links the guard of our own.

Each case configures in a folder of its own (named like the flags, to show
that a folder's name decides nothing), two at a time.
"""

import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no cache of compiled modules beside the sources
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import executable  # noqa: E402

MUSL_SPECS = "/usr/lib/x86_64-linux-musl/musl-gcc.specs"
# A compiler as the case needs it: g++, but each flag of REFUSED fails it,
# each of IGNORED is dropped with clang's and zig's warning, ADDED is added
# to every command, and with STATIC_PIE=-static-and-pie, -static with -pie
# links a static-pie program, as zig's driver does.
WRAPPER = """#!/bin/sh
both=no
case " $* " in *" -static "*) case " $* " in *" -pie "*) [ "$STATIC_PIE" != -static-and-pie ] || both=yes ;; esac ;; esac
for argument; do
  shift
  case " $REFUSED " in *" $argument "*) echo "error: unrecognized option '$argument'" >&2; exit 1 ;; esac
  case " $IGNORED " in
    *" $argument "*) echo "warning: argument unused during compilation: '$argument'" >&2; continue ;;
  esac
  case $both$argument in yes-static | yes-pie) continue ;; esac
  set -- "$@" "$argument"
done
[ $both = no ] || set -- "$@" -static-pie
exec g++ $ADDED "$@"
"""
ELF_FEATURES = ["PIE", "RELRO", "BIND_NOW", "non-executable stack", "stack protector"]

# Each case: what it shows, the configure step's arguments, the compiler
# wrapper's settings (or None for g++ itself), whether to build nettell,
# and what must hold: "said" (in the configure step's Hardening line),
# "lines" ({hardening.txt line: what it must hold exactly, or a set it must
# include}), "faults" (of the program, every feature its format shows
# asked: what it lacks), "imports" (a Windows program's DLLs), "needs" (a
# file the case cannot do without).
CASES = [
    ("defines, a warning and a folder with the features' words decide nothing",
     ["-DCMAKE_CXX_FLAGS=-DSNOW=1 -DHAVE_PIE -DRELRO=1 -DBUILT_WITH=-fno-stack-protector "
      "-Wno-unknown-pragmas -I{folder}/now-lazy"], None, True,
     {"lines": {"theirs": [], "theirs off": [], "not taken": [], "hardened": set(ELF_FEATURES),
                # Debian 12's start files lack CET's property.
                "compiled only": ["CET"]},
      "said": "compiled in, not in force (the start files lack it): CET", "faults": []}),
    ("the packager's options turn features off",
     ["-DCMAKE_CXX_FLAGS=-fno-pie -fno-stack-protector", "-DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,lazy -no-pie"],
     None, True,
     {"said": "off, as the build's own flags say: BIND_NOW, PIE, stack protector",
      "lines": {"theirs off": ["BIND_NOW", "PIE", "stack protector"]},
      "faults": ["not position-independent", "bound lazily (no BIND_NOW)",
                 "no stack protector (__stack_chk_fail not imported)"]}),
    # -z and its keyword apart and together, to the compiler and through
    # -Wl; the last of -Wl,-zlazy and -z now decides.
    ("the packager's options in their other forms",
     ["-DCMAKE_CXX_FLAGS=-Xlinker -z -Xlinker norelro -D _FORTIFY_SOURCE=2 -fstack-protector-all "
      "-znoexecstack", "-DCMAKE_EXE_LINKER_FLAGS=-Wl,-zlazy -z now"], None, False,
     {"lines": {"theirs": ["BIND_NOW", "non-executable stack", "stack protector", "_FORTIFY_SOURCE"],
                "theirs off": ["RELRO"]}}),
    ("a compiler that refuses stack clash protection and fortifies by default", [],
     {"REFUSED": "-fstack-clash-protection", "ADDED": "-D_FORTIFY_SOURCE=2"}, False,
     {"said": "as the build's own flags say: _FORTIFY_SOURCE; "
              "compiled in, not in force (the start files lack it): CET; "
              "not: stack clash protection (the toolchain does not take it)",
      "lines": {"not taken": ["stack clash protection"], "hardened": set(ELF_FEATURES),
                "theirs": ["_FORTIFY_SOURCE"]}}),
    ("a compiler that ignores the stack protector", [], {"IGNORED": "-fstack-protector-strong"}, True,
     {"said": "not: stack protector (the toolchain does not take it)",
      "lines": {"not taken": ["stack protector"]},
      "faults": ["no stack protector (__stack_chk_fail not imported)"]}),
    ("a static link at a fixed address, as the packager asks", ["-DCMAKE_EXE_LINKER_FLAGS=-static -no-pie"],
     None, False, {"said": "off, as the build's own flags say: PIE", "lines": {"theirs off": ["PIE"]}}),
    ("a compiler that ignores -static-pie links with -static -pie", ["-DCMAKE_EXE_LINKER_FLAGS=-static"],
     {"IGNORED": "-static-pie", "STATIC_PIE": "-static-and-pie"}, True,
     {"lines": {"hardened": {"static-pie"}}, "faults": []}),
    ("a static link with -fPIE alone is made static-pie", ["-DCMAKE_CXX_FLAGS=-fPIE",
     "-DCMAKE_EXE_LINKER_FLAGS=-static"], None, False,
     {"lines": {"hardened": {"static-pie"}, "theirs": []}}),
    ("a packager's -pie in a static link, which links static-pie", ["-DCMAKE_EXE_LINKER_FLAGS=-static -pie"],
     {"IGNORED": "-static-pie", "STATIC_PIE": "-static-and-pie"}, False,
     {"said": "as the build's own flags say: PIE", "lines": {"theirs": ["PIE"]}}),
    ("a compiler that links no static-pie program", ["-DCMAKE_EXE_LINKER_FLAGS=-static"],
     {"IGNORED": "-static-pie -pie"}, False,
     {"said": "not: static-pie (the compiler links no static-pie program)",
      "lines": {"not taken": ["static-pie"]}}),
    ("nothing optimised", ["-DCMAKE_BUILD_TYPE=Debug"], None, False,
     {"said": "_FORTIFY_SOURCE (not optimising)", "lines": {"not taken": ["_FORTIFY_SOURCE"]}}),
    ("under a sanitizer", ["-DNETTELL_SANITIZE=ON"], None, False,
     {"said": "_FORTIFY_SOURCE (a sanitizer checks the copies)", "lines": {"not taken": ["_FORTIFY_SOURCE"]}}),
    ("a C library without fortified functions",
     ["-DCMAKE_CXX_FLAGS=-specs=%s -nostdinc++" % MUSL_SPECS], None, False,
     {"said": "_FORTIFY_SOURCE (the C library has no fortified functions)",
      "lines": {"not taken": ["_FORTIFY_SOURCE"]}, "needs": MUSL_SPECS}),
    # The compiler's macros say the stack protector is on: the program links
    # the guard of its own, not mingw-w64's libssp, which would import
    # ADVAPI32 to seed it.
    ("a Windows packager's own stack protector",
     ["-DCMAKE_TOOLCHAIN_FILE=%s/cmake/mingw-w64.cmake" % ROOT, "-DNETTELL_TRIPLET=x86_64-w64-mingw32",
      "-DNETTELL_CPU=x86_64", "-DNETTELL_RUNS=wine", "-DCMAKE_CXX_FLAGS=-fstack-protector-strong"],
     None, True,
     {"said": "as the build's own flags say: stack protector", "lines": {"theirs": ["stack protector"]},
      "faults": [], "imports": ["KERNEL32.dll", "msvcrt.dll", "WSOCK32.dll"],
      "needs": shutil.which("x86_64-w64-mingw32-g++") or "x86_64-w64-mingw32-g++"}),
]


def configure(work, what, arguments, wrapper, build):
    """Configures (and builds nettell, where asked) in a folder named like
    the case's flags; (what the configure step said, the folder)."""
    folder = os.path.join(work, re.sub(r"[^a-z0-9]+", "-", what.lower()).strip("-"))
    arguments = [argument.replace("{folder}", folder) for argument in arguments]
    environment = dict(os.environ)
    if wrapper is not None:
        compiler = folder + "-g++"
        with open(compiler, "w") as f:
            f.write(WRAPPER)
        os.chmod(compiler, 0o755)
        arguments.append("-DCMAKE_CXX_COMPILER=" + compiler)
        environment.update({"REFUSED": "", "IGNORED": "", "ADDED": "", "STATIC_PIE": ""}, **wrapper)
    said = subprocess.run(["cmake", "-S", ROOT, "-B", folder, "-G", "Ninja", "-DBUILD_TESTING=OFF"] + arguments,
                          capture_output=True, text=True, env=environment)
    if said.returncode == 0 and build:
        built = subprocess.run(["cmake", "--build", folder, "--target", "nettell"], capture_output=True, text=True,
                               env=environment)
        said.stdout += built.stdout + built.stderr
    return said.stdout + said.stderr, folder


class Hardening(unittest.TestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="nettell-hardening-")
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            cls.configured = dict(zip([case[0] for case in CASES], pool.map(
                lambda case: configure(cls.work, *case[:4]), CASES)))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def test_each_case(self):
        for what, _, _, build, wanted in CASES:
            with self.subTest(what):
                if "needs" in wanted and not os.path.exists(wanted["needs"]):
                    if os.environ.get("CI") == "true":
                        self.fail("no %s here" % wanted["needs"])
                    self.skipTest("no %s here" % wanted["needs"])
                said, folder = self.configured[what]
                line = "".join(re.findall(r"^-- Hardening: .*$", said, re.M))
                self.assertTrue(line, said)
                self.assertIn(wanted.get("said", ""), line)
                found = executable.configured_hardening(folder)
                for key, value in wanted.get("lines", {}).items():
                    if isinstance(value, set):
                        self.assertLessEqual(value, set(found[key]), (key, line))
                    else:
                        self.assertEqual(value, found[key], (key, line))
                if build:
                    path = os.path.join(folder, "nettell")
                    program = executable.read(path + ".exe" if os.path.exists(path + ".exe") else path)
                    self.assertEqual(wanted["faults"], executable.hardening_faults(program), said[-2000:])
                    # What the step found is what the program is.
                    self.assertEqual([], executable.hardening_faults(program, *executable.in_force(found)))
                    if "imports" in wanted:
                        self.assertEqual(wanted["imports"], program.imports)


if __name__ == "__main__":
    unittest.main(verbosity=2)
