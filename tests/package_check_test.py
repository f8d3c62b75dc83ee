#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The package test's own checks, tests/package_check.py, each against small
fixtures that only it refuses, in seconds: each table passes a good fixture
and refuses each damaged one with the check's own words, so a check that
goes blind, or refuses what is good, fails here. The builds' package tests
run it on the real packages.

A compiler that is not installed leaves its rows out, and says so; under CI
(CI=true) every one must be there.
"""

import gzip
import io
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile

sys.dont_write_bytecode = True  # no cache of compiled modules beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import package_check as checker  # noqa: E402

platforms = checker.platforms
ROWS = {name: r for r in platforms.rows() for name in platforms.package_names(r, "1.0.0")}
ROW_NAMED = {r.name: r for r in platforms.rows()}
HARDENED = ["-O2", "-s", "-fPIE", "-pie", "-fstack-protector-all", "-Wl,-z,relro,-z,now", "-Wl,-z,noexecstack"]
PROGRAM = b"#include <stdio.h>\nint main(int argc, char **argv) { char b[64]; snprintf(b, sizeof b, \"%s\", " \
          b"argv[0]); puts(b); return argc; }\n"
# Each fixture program: its name, compiler and flags.
PROGRAMS = [("x86_64", "gcc", HARDENED), ("aarch64", "aarch64-linux-gnu-gcc", HARDENED),
            ("i386", "i686-linux-gnu-gcc", HARDENED), ("armel", "arm-linux-gnueabi-gcc", HARDENED),
            ("mipsel", "mipsel-linux-gnu-gcc", HARDENED), ("mips", "mips-linux-gnu-gcc", HARDENED),
            ("static-pie", "gcc", ["-O2", "-s", "-static-pie", "-fPIE", "-fstack-protector-all",
                                   "-Wl,-z,relro,-z,now", "-Wl,-z,noexecstack"]),
            ("lazy", "gcc", HARDENED + ["-Wl,-z,lazy"])]
GOOD_LOCALHOST = r"\r\r\nlocalhost -> 127.0.0.1 (1 address)\r\r\n"
GOOD_STATUS = r"nettell 1.0.0 sockets 1.1 on the GNU C Library 2.36\r\r\nStatus: Running\r\r\n"
# What the configure step found of a fully hardened dynamic program.
ALL_IN_FORCE = {"hardened": ["RELRO", "BIND_NOW", "non-executable stack", "PIE", "stack protector"],
                "theirs": [], "theirs off": [], "compiled only": [], "not taken": []}
UNIX_MANUAL = b".Dd December 13, 2026\n.Dt NETTELL 1\n.Os nettell 1.0.0\n.Sh NAME\n.Nm nettell\n" \
              b".Nd ask the host resolver about one host\n"
DEB_CONTENTS = ["usr/" + p for p in platforms.KINDS["deb"].contents]
RPM_CONTENTS = ["usr/" + p for p in platforms.KINDS["rpm"].contents]


def under_ci():
    return os.environ.get("CI") == "true"


class Checks(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="nettell-package-check-")
        source = os.path.join(cls.work, "program.c")
        with open(source, "wb") as f:
            f.write(PROGRAM)
        cls.programs = {}
        for name, compiler, flags in PROGRAMS:
            if shutil.which(compiler):
                path = os.path.join(cls.work, name)
                made = subprocess.run([compiler, source, "-o", path] + flags, capture_output=True)
                if made.returncode != 0:
                    raise AssertionError("%s cannot build the %s fixture:\n%s" % (
                        compiler, name, made.stderr.decode(errors="replace")))
                cls.programs[name] = path

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def program(self, name):
        if name not in self.programs:
            if under_ci():
                self.fail("no compiler for %s" % name)
            self.skipTest("no compiler for %s" % name)
        return self.programs[name]

    def assertFault(self, said, check, *arguments, **named):
        with self.assertRaises(checker.Fault) as caught:
            check(*arguments, **named)
        self.assertIn(said, str(caught.exception))

    def assertChecks(self, said, check, *arguments, **named):
        """check passes where said is None, else is refused in its words."""
        if said is None:
            return check(*arguments, **named)
        return self.assertFault(said, check, *arguments, **named)

    def test_the_cpu_of_each_program(self):
        rows = [
            ("x86_64", "nettell_1.0.0_amd64.deb", None),
            ("aarch64", "nettell_1.0.0_arm64.deb", None),
            ("i386", "nettell_1.0.0_i386.deb", None),
            ("armel", "nettell_1.0.0_armel.deb", None),
            ("aarch64", "nettell_1.0.0_amd64.deb", "is a 64-bit little-endian aarch64 program, not a 64-bit "
             "little-endian x86_64 one"),
            ("x86_64", "nettell-1.0.0-aarch64-static.tar.gz", "not a 64-bit little-endian aarch64 one"),
            ("i386", "nettell_1.0.0_amd64.deb", "is a 32-bit little-endian i686 program"),
            ("x86_64", "nettell_1.0.0_i386.deb", "not a 32-bit little-endian i686 one"),
            # Another byte order, and the other float ABI of one CPU number.
            ("x86_64", "nettell_1.0.0_s390x.deb", "not a 64-bit big-endian s390x one"),
            ("armel", "nettell_1.0.0_armhf.deb", "is a 32-bit little-endian armv5tel (soft float) program, "
             "not a 32-bit little-endian armv7l (hard float) one"),
            # One CPU number, of another word size; of another byte order.
            ("mipsel", "nettell_1.0.0_mips64el.deb", "is a 32-bit little-endian mips (hard float) program, "
             "not a 64-bit little-endian mips64 (hard float) one"),
            ("mips", "nettell-1.0.0-mipsel-static.tar.gz", "is a 32-bit big-endian CPU 0x8 program, not a 32-bit "
             "little-endian mips (hard float) one"),
            # And MIPS's other float ABI: a router's soft float.
            ("mips", "nettell-1.0.0-mips-static.tar.gz", "not a 32-bit big-endian mips (soft float) one"),
        ]
        for cpu, name, said in rows:
            with self.subTest(cpu=cpu, package=name):
                self.assertChecks(said, checker.check_program_file, self.program(cpu), ROWS[name], False)

    def test_static_or_not(self):
        row = ROWS["nettell-1.0.0-x86_64-static.tar.gz"]
        rows = [("a static program", "static-pie", True, None),
                ("a dynamic program where a static one is asked", "x86_64", True,
                 "asks for a loader: not a static program"),
                ("a static program where a dynamic one is asked", "static-pie", False,
                 "is static: not linked to the C library")]
        for what, program, static, said in rows:
            with self.subTest(what):
                self.assertChecks(said, checker.check_program_file, self.program(program), row, static)

    def test_hardened_as_the_configure_step_found(self):
        row = ROWS["nettell_1.0.0_amd64.deb"]

        def found(**changes):
            return dict(ALL_IN_FORCE, **changes)
        hardened = ALL_IN_FORCE["hardened"]
        rows = [
            ("every feature in force", "x86_64", ALL_IN_FORCE, None),
            ("every feature its format shows, where the step said nothing", "x86_64", None, None),
            ("bound lazily, where the step added BIND_NOW", "lazy", ALL_IN_FORCE, "bound lazily (no BIND_NOW)"),
            ("bound lazily, as the build's own flags asked", "lazy",
             found(hardened=[f for f in hardened if f != "BIND_NOW"], **{"theirs off": ["BIND_NOW"]}), None),
            ("bound now, where the build's own flags turned it off", "x86_64",
             found(hardened=[f for f in hardened if f != "BIND_NOW"], **{"theirs off": ["BIND_NOW"]}),
             "BIND_NOW, which the build's own flags turned off"),
            ("a stack protector the toolchain does not take: not expected", "x86_64",
             found(hardened=[f for f in hardened if f != "stack protector"], **{"not taken": ["stack protector"]}),
             None),
            ("a feature the step said nothing of", "x86_64",
             found(hardened=[f for f in hardened if f != "RELRO"]), "the configure step said nothing of RELRO"),
            ("a static program's static-pie is its PIE", "static-pie",
             found(hardened=["static-pie"] + [f for f in hardened if f != "PIE"]), None),
        ]
        for what, program, hardening, said in rows:
            with self.subTest(what):
                static = program == "static-pie"
                self.assertChecks(said, checker.check_program_file, self.program(program),
                                  ROWS["nettell-1.0.0-x86_64-static.tar.gz"] if static else row, static, hardening)

    def test_what_a_shipped_package_lacks_is_said(self):
        row = ROWS["nettell-1.0.0-x86_64-static.tar.gz"]
        lacks = dict(ALL_IN_FORCE, **{"not taken": ["_FORTIFY_SOURCE"]})
        readme = os.path.join(self.work, "README.md")
        rows = [("of every package of its kind", "- `_FORTIFY_SOURCE`, in every static archive: no.\n", None),
                ("of that package", "- `_FORTIFY_SOURCE`, in nettell-1.0.0-x86_64-static.tar.gz.\n", None),
                ("of another kind", "- `_FORTIFY_SOURCE`, in every ZIP.\n", "which the README's Hardening"),
                ("of those another toolchain builds", "- `_FORTIFY_SOURCE`, in every static archive built with zig.\n",
                 "which the README's Hardening"),
                ("outside the Hardening section", "## Other\n- `_FORTIFY_SOURCE`, in every static archive.\n",
                 "which the README's Hardening"),
                ("nowhere", "", "lacks _FORTIFY_SOURCE (its toolchain does not take it)")]
        for what, text, said in rows:
            with self.subTest(what):
                with open(readme, "w") as f:
                    f.write("# nettell\n\n## Hardening\n\nWhat it lacks:\n\n" + text + "\n## The end\n")
                self.assertChecks(said, checker.check_lacks_are_said, row, lacks,
                                  platforms.package_names(row, "1.0.0"), readme)

    def test_each_program_is_run(self):
        # Stand-ins that answer for localhost and /? as told; the built
        # program's stand-in answers as nettell does.
        rows = [
            ("as nettell answers", GOOD_LOCALHOST, GOOD_STATUS, 0, GOOD_LOCALHOST, None),
            ("a wrong report", r"\r\r\nlocalhost => 127.0.0.1 (1 address)\r\r\n", GOOD_STATUS, 0, None,
             "localhost gave"),
            ("a report without CR", r"\nlocalhost -> 127.0.0.1 (1 address)\n", GOOD_STATUS, 0, None,
             "localhost gave"),
            ("a failing status", GOOD_LOCALHOST, GOOD_STATUS, 3, None, "localhost gave"),
            ("another answer than the built program's", GOOD_LOCALHOST, GOOD_STATUS, 0,
             r"\r\r\nlocalhost -> 127.0.0.1 \r\r\n            127.0.1.1 (2 addresses)\r\r\n",
             "where the built program gives"),
            ("another version in /?", GOOD_LOCALHOST, GOOD_STATUS.replace("1.0.0", "9.9.9"), 0, None, "/? gave"),
        ]
        for what, localhost, status, code, built, said in rows:
            with self.subTest(what):
                program = self.stand_in("stand-in", localhost, status, code)
                built = built and [self.stand_in("built", built, GOOD_STATUS, 0)]
                self.assertChecks(said, checker.check_program, [program], "1.0.0", True, built)

    def stand_in(self, name, localhost, status, code):
        program = os.path.join(self.work, name)
        with open(program, "w") as f:
            f.write("#!/bin/sh\nif [ \"$1\" = localhost ]; then printf '%s'; exit %d; fi\nprintf '%s'\n"
                    % (localhost, code, status))
        os.chmod(program, 0o755)
        return program

    def test_members_of_a_package(self):
        def member(path, kind="file", mode=0o644, owner=(0, 0, "root", "root")):
            return checker.Member(path, kind, mode, owner)

        good = [member("usr", "dir", 0o755), member("usr/bin", "dir", 0o755), member("usr/bin/nettell", mode=0o755),
                member("usr/share", "dir", 0o755), member("usr/share/LICENSE")]
        expected = ["usr/bin/nettell", "usr/share/LICENSE"]  # the program first
        rows = [
            ("as listed", good, None),
            ("an extra file", good + [member("usr/share/extra")], "holds files"),
            ("a file missing", good[:-1], "holds files"),
            ("a link", good + [member("usr/share/link", "link", 0o777)], "holds a link"),
            ("a folder of no file", good + [member("usr/lib", "dir", 0o755)], "a folder of no file"),
            ("set-uid", good[:2] + [member("usr/bin/nettell", mode=0o4755)] + good[3:], "set-id"),
            ("a program not executable", good[:2] + [member("usr/bin/nettell")] + good[3:], "has mode 644"),
            ("owned by another", good[:-1] + [member("usr/share/LICENSE", owner=(1000, 1000, "me", "me"))],
             "not root"),
        ]
        for what, members, said in rows:
            with self.subTest(what):
                self.assertChecks(said, checker.check_members, members, expected, expected[0])

    def test_the_make_up_of_a_debian_package(self):
        # Each as the build makes it, or refused in the check's words.
        row = ROWS["nettell_1.0.0_amd64.deb"]
        rows = [("as the build makes it", {}, None),
                ("another architecture", {"arch": "i386"}, "control fields"),
                ("another version", {"version": "9.9.9"}, "control fields"),
                ("no section", {"section": ""}, "a field is empty"),
                ("a C library that does not exist yet", {"depends": "libc6 (>= 9.99)"}, "where dpkg-shlibdeps finds"),
                ("a package that does not exist", {"depends": "libc6 (>= 2.34), nettell-helper"},
                 "where dpkg-shlibdeps finds"),
                ("another package suggested", {"suggests": "nettell-helper"}, "Suggests"),
                ("bash-completion recommended", {"recommends": "bash-completion"}, "Recommends"),
                ("a manual of another version", {"manual": UNIX_MANUAL.replace(b"1.0.0", b"9.9.9")},
                 "the manual does not name '\\n.Os nettell 1.0.0\\n'"),
                ("a lazily bound program", {"program": "lazy"}, "is not hardened: bound lazily"),
                # What lintian alone sees: an error, no-copyright-file.
                ("no copyright file", {"without": "usr/share/doc/nettell/copyright"}, "no-copyright-file")]
        for what, fields, said in rows:
            with self.subTest(what), tempfile.TemporaryDirectory(dir=self.work) as work:
                contents = [path for path in DEB_CONTENTS if path != fields.get("without")]
                self.assertChecks(said, checker.check_deb, self.package(**fields), row, "1.0.0", contents, work)
        with self.subTest("a file that is no Debian package"):
            self.assertFault("dpkg-deb failed", checker.check_deb, self.program("x86_64"), row, "1.0.0",
                             DEB_CONTENTS, self.work)

    def test_the_oldest_glibc_a_program_needs(self):
        self.assertEqual("2.34", checker.oldest_glibc({"libc.so.6(GLIBC_2.2.5)(64bit)",
                                                       "libc.so.6(GLIBC_2.34)(64bit)", "libc.so.6()(64bit)"}))
        self.assertFault("asks no versioned glibc symbol", checker.oldest_glibc, {"libc.so.6()(64bit)"})

    def test_the_make_up_of_an_rpm(self):
        # Each as rpmbuild makes it from its recipe, or refused in the check's words.
        if not shutil.which("rpmbuild"):
            if under_ci():
                self.fail("rpmbuild is not installed")
            self.skipTest("rpmbuild is not installed")
        row = ROWS["nettell-1.0.0-1.x86_64.rpm"]
        readme = os.path.join(self.work, "README-rpm.md")
        rows = [("as the build makes it", {}, None),
                ("the licence not marked as one", {"license": ""}, "the licence is not marked"),
                ("a requirement written by hand", {"requires": "Requires: nettell-helper"}, "Requires"),
                ("a file of no install rule", {"extra": True}, "holds files"),
                ("another architecture", {"arch": "aarch64"}, "fields"),
                ("another release", {"release": "2"}, "fields"),
                ("a manual of another version", {"manual": UNIX_MANUAL.replace(b"1.0.0", b"9.9.9")},
                 "the manual does not name"),
                ("a glibc the README does not state", {"readme": "An RPM needs glibc 2.17 or later."},
                 "where the README says 2.17"),
                # What rpmlint alone sees: an error.
                ("a description line too long", {"description": "A stand-in " + "x" * 90}, "rpmlint: ")]
        for what, changes, said in rows:
            with self.subTest(what), tempfile.TemporaryDirectory(dir=self.work) as work:
                with open(readme, "w") as f:
                    f.write(changes.pop("readme", "An RPM needs glibc %s or later." % self.oldest_glibc()))
                rpm = self.rpm(work, **changes)
                self.assertChecks(said, checker.check_rpm, rpm, row, "1.0.0", RPM_CONTENTS,
                                  os.path.join(work, "unpacked"), None, readme)

    def test_an_rpm_installed_and_removed(self):
        if not shutil.which("rpmbuild"):
            if under_ci():
                self.fail("rpmbuild is not installed")
            self.skipTest("rpmbuild is not installed")

        def leave_a_file(program):
            # A file of its own in a folder the package owns: rpm -e cannot
            # remove the folder.
            with open(os.path.join(os.path.dirname(program), "../share/licenses/nettell/notes"), "w") as f:
                f.write("notes\n")
        rows = [("as the build makes it", {}, lambda program: None, None),
                ("known to rpm by another version", {"version": "9.9.9"}, lambda program: None,
                 "rpm -q says 'nettell-9.9.9-1"),
                ("a file left in its folder", {}, leave_a_file, "rpm -e left ['/usr/share/licenses/nettell']")]
        for what, changes, answers, said in rows:
            with self.subTest(what), tempfile.TemporaryDirectory(dir=self.work) as work:
                ran = []

                def run(installed):
                    ran.append(subprocess.run([installed], capture_output=True).stdout)
                    answers(installed)
                self.assertChecks(said, checker.check_rpm_installs, self.rpm(work, **changes), "1.0.0", work, run)
                if said is None:
                    # The stand-in prints its path, cut to its buffer.
                    self.assertEqual(1, len(ran))
                    self.assertTrue(os.path.join(work, "rpm-root/usr/bin/nettell").encode().startswith(ran[0][:-1]))

    def oldest_glibc(self):
        found = subprocess.run(["/usr/lib/rpm/elfdeps", "--requires"], input=self.program("x86_64") + "\n",
                               capture_output=True, text=True, check=True).stdout.split()
        return checker.oldest_glibc(found)

    def rpm(self, work, license="%license", requires="", extra=False, arch="x86_64", version="1.0.0",
            release="1", manual=UNIX_MANUAL, description="A stand-in, for the package test's own test."):
        """A small RPM of the hardened program, made by rpmbuild as the
        build's is, with the changes given."""
        tree = os.path.join(work, "tree")
        for path, data in [("usr/bin/nettell", None), ("usr/share/licenses/nettell/LICENSE", b"MIT\n"),
                           ("usr/share/bash-completion/completions/nettell", b"complete -F _longopt nettell\n"),
                           ("usr/share/man/man1/nettell.1.gz", gzip.compress(manual, mtime=0))] + (
                [("usr/share/nettell/extra", b"extra\n")] if extra else []):
            os.makedirs(os.path.dirname(os.path.join(tree, path)), exist_ok=True)
            if data is None:
                shutil.copy(self.program("x86_64"), os.path.join(tree, path))
            else:
                with open(os.path.join(tree, path), "wb") as f:
                    f.write(data)
        files = ["/usr/bin/nettell", "/usr/share/bash-completion/completions/nettell",
                 "/usr/share/man/man1/nettell.1.gz", "%dir /usr/share/licenses/nettell",
                 "%s /usr/share/licenses/nettell/LICENSE" % license] + (["/usr/share/nettell/extra"] if extra else [])
        recipe = os.path.join(work, "nettell.recipe")
        with open(recipe, "w") as f:
            f.write("Name: nettell\nVersion: %s\nRelease: %s\nSummary: Ask the host resolver about one host\n"
                    "License: MIT\nURL: https://nettell.invalid/\nPackager: nettell maintainers "
                    "<nobody@nettell.invalid>\nGroup: Applications/Internet\n%s\n%%description\n%s\n"
                    "%%define __os_install_post %%{nil}\n%%define _build_id_links none\n"
                    "%%install\ncp -a %s/. %%{buildroot}/\n%%files\n%%defattr(-,root,root)\n%s\n%%changelog\n"
                    "* Sun Dec 13 2026 nettell maintainers <nobody@nettell.invalid> - %s-%s\n- A stand-in.\n"
                    % (version, release, requires, description, tree, "\n".join(files), version, release))
        subprocess.run(["rpmbuild", "-bb", "--target", arch, "--define", "_topdir " + work, recipe], check=True,
                       capture_output=True)
        return os.path.join(work, "RPMS", arch, "nettell-%s-%s.%s.rpm" % (version, release, arch))

    def test_the_make_up_of_an_archive(self):
        # A static archive and a ZIP, each as the build makes it, or refused
        # in the check's words.
        static, zip_row = ROWS["nettell-1.0.0-x86_64-static.tar.gz"], ROWS["nettell-1.0.0-windows-x86_64.zip"]
        windows = self.windows_program("1.0.0")
        rows = [("the static archive", static, {}, None),
                ("a static archive with a manual of another version", static,
                 {"share/man/man1/nettell.1.gz": gzip.compress(UNIX_MANUAL.replace(b"1.0.0", b"9.9.9"))},
                 "the manual does not name"),
                ("a static archive with a dynamic program", static, {"bin/nettell": self.program("x86_64")},
                 "asks for a loader"),
                ("the ZIP", zip_row, {}, None),
                ("a ZIP with a manual of another version", zip_row,
                 {"nettell.txt": b"nettell 9.9.9 for Windows\r\n"}, "the manual does not name"),
                ("a ZIP whose program names another version", zip_row,
                 {"nettell.exe": self.windows_program("9.9.9")}, "no FileVersion 1.0.0 in the version resource"),
                ("a ZIP whose program is not hardened", zip_row,
                 {"nettell.exe": self.windows_program("1.0.0", "-Wl,--disable-nxcompat")}, "no NX_COMPAT (DEP)")]
        for what, row, changes, said in rows:
            with self.subTest(what), tempfile.TemporaryDirectory(dir=self.work) as work:
                kind = row.ships[0]
                name = platforms.package_names(row, "1.0.0")[0]
                top = name[:-len(".zip")] if kind == "zip" else name[:-len(".tar.gz")]
                files = {"bin/nettell": self.program("static-pie"), "nettell.exe": windows,
                         "share/man/man1/nettell.1.gz": gzip.compress(UNIX_MANUAL),
                         "nettell.txt": b"nettell 1.0.0 for Windows\r\n"}
                files.update(changes)
                path = self.archive(work, name, top, platforms.KINDS[kind].contents, files)
                expected = [top + "/" + p for p in platforms.KINDS[kind].contents]
                self.assertChecks(said, checker.check_archive, path, row, "1.0.0", expected,
                                  os.path.join(work, "unpacked"))

    def windows_program(self, version, *flags):
        """A hardened 64-bit Windows program whose version resource names
        VERSION, built with the flags given."""
        compiler = "x86_64-w64-mingw32-gcc"
        if not shutil.which(compiler):
            if under_ci():
                self.fail("no compiler for Windows")
            self.skipTest("no compiler for Windows")
        work = tempfile.mkdtemp(dir=self.work)
        with open(os.path.join(work, "version.rc"), "w") as f:
            f.write('1 VERSIONINFO\nBEGIN\n BLOCK "StringFileInfo"\n BEGIN\n  BLOCK "040904B0"\n  BEGIN\n'
                    '   VALUE "FileVersion", "%s"\n   VALUE "ProductVersion", "%s"\n  END\n END\nEND\n'
                    % (version, version))
        subprocess.run(["x86_64-w64-mingw32-windres", "version.rc", "-O", "coff", "-o", "version.o"], cwd=work,
                       check=True)
        with open(os.path.join(work, "main.c"), "w") as f:
            f.write("int main(void) { return 0; }\n")
        subprocess.run([compiler, "main.c", "version.o", "-o", "program.exe", "-Wl,--dynamicbase",
                        "-Wl,--nxcompat", "-Wl,--high-entropy-va"] + list(flags), cwd=work, check=True)
        return os.path.join(work, "program.exe")

    def archive(self, work, name, top, contents, files):
        """A package of the kind its name says, its files from FILES (bytes,
        or a path to copy), each with the mode and owner the build gives."""
        path = os.path.join(work, name)

        def data_of(member, text):
            data = files.get(member, text)
            if isinstance(data, bytes):
                return data
            with open(data, "rb") as f:
                return f.read()

        if name.endswith(".zip"):
            with zipfile.ZipFile(path, "w") as archive:
                for member in contents:
                    data = data_of(member, b"text\r\n")
                    info = zipfile.ZipInfo(top + "/" + member)
                    info.external_attr = (0o100755 if member.endswith(".exe") else 0o100644) << 16
                    archive.writestr(info, data)
            return path
        with tarfile.open(path, "w:gz") as archive:
            for member in contents:
                data = data_of(member, b"text\n")
                info = tarfile.TarInfo(top + "/" + member)
                info.size, info.mode = len(data), 0o755 if member == contents[0] else 0o644
                info.uname = info.gname = "root"
                archive.addfile(info, io.BytesIO(data))
        return path

    def test_the_install_rules_against_the_listing(self):
        # A project whose install rules install another file than
        # packaging/packages.txt lists for a static archive.
        project = os.path.join(self.work, "project")
        os.makedirs(project)
        listed = platforms.KINDS["static"].contents
        with open(os.path.join(project, "CMakeLists.txt"), "w") as f:
            f.write("cmake_minimum_required(VERSION 3.25)\nproject(rules NONE)\n" + "".join(
                "install(FILES CMakeLists.txt DESTINATION %s RENAME %s)\n" % (os.path.dirname(p), os.path.basename(p))
                for p in listed[1:] + ["share/doc/nettell/NEWS"]))
        build = os.path.join(project, "build")
        subprocess.run(["cmake", "-S", project, "-B", build], check=True, capture_output=True)
        self.assertFault("where packaging/packages.txt lists", checker.installed, build, self.work, "static")

    def test_what_the_build_made(self):
        # Refused before any package is read: (what, the files the build
        # made, the FAIL line's words).
        rows = [("nothing", [], "no package in"),
                ("a file no row names", ["notes.txt"], "notes.txt is no file that a row of platforms.txt names"),
                ("packages of two rows", ["nettell_1.0.0_amd64.deb", "nettell_1.0.0_i386.deb"],
                 "packages of more than one row"),
                ("the .deb without the RPM of its row", ["nettell_1.0.0_amd64.deb"],
                 "where default ships ['nettell_1.0.0_amd64.deb', 'nettell-1.0.0-1.x86_64.rpm']")]
        for what, names, said in rows:
            with self.subTest(what), tempfile.TemporaryDirectory(dir=self.work) as build:
                os.mkdir(os.path.join(build, "packages"))
                for name in names:
                    open(os.path.join(build, "packages", name), "w").close()
                self.assertFault(said, checker.main, build)

    def test_the_command(self):
        # One line, never a traceback: a fault's, or a wrong call's.
        command = [sys.executable, checker.__file__]
        with tempfile.TemporaryDirectory(dir=self.work) as build:
            rows = [([build], 1, "FAIL: no package in %s/packages" % build),
                    ([], 2, "package_check.py: one build folder"), (["--bogus"], 2, "package_check.py: one build")]
            for arguments, status, said in rows:
                with self.subTest(arguments=arguments):
                    result = subprocess.run(command + arguments, capture_output=True, text=True)
                    self.assertEqual((status, ""), (result.returncode, result.stdout))
                    self.assertEqual(1, len(result.stderr.splitlines()), result.stderr)
                    self.assertIn(said, result.stderr)

    def depends(self):
        """What dpkg-shlibdeps finds the x86-64 program needs (asked once)."""
        if getattr(Checks, "found_depends", None):
            return Checks.found_depends
        with tempfile.TemporaryDirectory(dir=self.work) as work:
            os.mkdir(os.path.join(work, "debian"))
            open(os.path.join(work, "debian", "control"), "w").close()
            found = subprocess.run(["dpkg-shlibdeps", "-O", "-e", self.program("x86_64")], cwd=work,
                                   capture_output=True, text=True, check=True).stdout
        Checks.found_depends = found.split("shlibs:Depends=", 1)[1].strip()
        return Checks.found_depends

    def package(self, arch="amd64", version="1.0.0", depends=None, suggests="bash-completion", recommends=None,
                section="net", manual=UNIX_MANUAL, program="x86_64", without=None):
        """A small Debian package of a hardened program, as lintian wants
        one, for the architecture named, with the fields given (Depends by
        default as dpkg-shlibdeps finds it)."""
        tree = tempfile.mkdtemp(dir=self.work)
        os.chmod(tree, 0o755)
        for folder in ["DEBIAN", "usr/bin", "usr/share/man/man1", "usr/share/doc/nettell",
                       "usr/share/bash-completion/completions"]:
            os.makedirs(os.path.join(tree, folder), mode=0o755)
        shutil.copy(self.program(program), os.path.join(tree, "usr/bin/nettell"))
        fields = [("Package", "nettell"), ("Version", version), ("Architecture", arch),
                  ("Maintainer", "nettell maintainers <nobody@nettell.invalid>"),
                  ("Depends", depends or self.depends()), ("Section", section), ("Priority", "optional"),
                  ("Suggests", suggests), ("Recommends", recommends),
                  ("Description", "ask the host resolver about one host\n A stand-in, for the checker's own test.")]
        files = {
            "DEBIAN/control": "".join("%s: %s\n" % (k, v) for k, v in fields if v),
            "usr/share/doc/nettell/copyright": "Format: https://www.debian.org/doc/packaging-manuals/"
                                               "copyright-format/1.0/\nUpstream-Name: nettell\n\nFiles: *\n"
                                               "Copyright: 2026 the nettell authors\nLicense: Expat\n\n"
                                               "License: Expat\n Permission is hereby granted, free of charge.\n",
            "usr/share/bash-completion/completions/nettell": "complete -F _longopt nettell\n",
        }
        for path, text in files.items():
            with open(os.path.join(tree, path), "w") as f:
                f.write(text)
        for path, data in [("usr/share/doc/nettell/changelog.gz", b"nettell (%s) unstable; urgency=medium\n\n"
                            b"  * A stand-in.\n\n -- nettell maintainers <nobody@nettell.invalid>  "
                            b"Sun, 13 Dec 2026 00:00:00 +0000\n" % version.encode()),
                           ("usr/share/man/man1/nettell.1.gz", manual)]:
            with open(os.path.join(tree, path), "wb") as f:
                f.write(gzip.compress(data, mtime=0))
        if without:
            os.remove(os.path.join(tree, without))
        for folder, _, names in os.walk(tree):
            for name in names:
                os.chmod(os.path.join(folder, name), 0o755 if folder.endswith("/usr/bin") else 0o644)
        deb = os.path.join(tree + ".deb")
        subprocess.run(["dpkg-deb", "--root-owner-group", "-Zgzip", "-b", tree, deb], check=True, capture_output=True)
        return deb


if __name__ == "__main__":
    unittest.main(verbosity=2)
