#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The package test's own checks, tests/package_check.py, each against small
fixtures that only it refuses, in seconds: each row passes a good fixture
and refuses a damaged one with the check's own words, so a check that goes
blind, or refuses what is good, fails here. The builds' package tests run
it on the real packages.
"""

import gzip
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no cache of compiled modules beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import package_check as checker  # noqa: E402

ROWS = {name: r for r in checker.platforms.rows() for name in checker.platforms.package_names(r, "1.0.0")}
HARDENED = ["-O2", "-s", "-fPIE", "-pie", "-fstack-protector-all", "-Wl,-z,relro,-z,now", "-Wl,-z,noexecstack"]
PROGRAM = b"#include <stdio.h>\nint main(int argc, char **argv) { char b[64]; snprintf(b, sizeof b, \"%s\", " \
          b"argv[0]); puts(b); return argc; }\n"
GOOD_LOCALHOST = r"\r\r\nlocalhost -> 127.0.0.1 (1 address)\r\r\n"
GOOD_STATUS = r"nettell 1.0.0 sockets 1.1 on the GNU C Library 2.36\r\r\nStatus: Running\r\r\n"
# What the stand-in Debian package holds, the program first.
CONTENTS = ["usr/bin/nettell", "usr/share/bash-completion/completions/nettell", "usr/share/doc/nettell/changelog.gz",
            "usr/share/doc/nettell/copyright", "usr/share/man/man1/nettell.1.gz"]


class Checks(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="nettell-package-check-")
        source = os.path.join(cls.work, "program.c")
        with open(source, "wb") as f:
            f.write(PROGRAM)
        cls.programs = {}
        for cpu, compiler in [("x86_64", "gcc"), ("aarch64", "aarch64-linux-gnu-gcc"), ("i386", "i686-linux-gnu-gcc")]:
            if shutil.which(compiler):
                path = os.path.join(cls.work, cpu)
                subprocess.run([compiler, source, "-o", path] + HARDENED, check=True, capture_output=True)
                cls.programs[cpu] = path

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def assertFault(self, said, check, *arguments):
        with self.assertRaises(checker.Fault) as caught:
            check(*arguments)
        self.assertIn(said, str(caught.exception))

    def test_the_cpu_of_each_program(self):
        rows = [
            ("x86_64", "nettell_1.0.0_amd64.deb", None),
            ("aarch64", "nettell_1.0.0_arm64.deb", None),
            ("i386", "nettell_1.0.0_i386.deb", None),
            ("aarch64", "nettell_1.0.0_amd64.deb", "is a 64-bit aarch64 program, not a 64-bit x86_64 one"),
            ("x86_64", "nettell-1.0.0-aarch64-static.tar.gz", "is a 64-bit x86_64 program, not a 64-bit aarch64"),
            ("i386", "nettell_1.0.0_amd64.deb", "is a 32-bit i686 program"),
            ("x86_64", "nettell_1.0.0_i386.deb", "is a 64-bit x86_64 program, not a 32-bit i686 one"),
            ("x86_64", "nettell_1.0.0_s390x.deb", "is a 64-bit x86_64 program, not a 64-bit s390x one"),
            ("aarch64", "nettell-1.0.0-x86_64-static.tar.gz", "is a 64-bit aarch64 program, not a 64-bit x86_64"),
        ]
        for cpu, name, said in rows:
            with self.subTest(cpu=cpu, package=name):
                if cpu not in self.programs:
                    if os.environ.get("CI") == "true":
                        self.fail("no compiler for %s" % cpu)
                    self.skipTest("no compiler for %s" % cpu)
                if said is None:
                    checker.check_program_file(self.programs[cpu], ROWS[name], static=False)
                else:
                    self.assertFault(said, checker.check_program_file, self.programs[cpu], ROWS[name], False)


    def test_each_program_is_run(self):
        # Stand-ins that answer for localhost and /? as told.
        rows = [
            ("as nettell answers", GOOD_LOCALHOST, GOOD_STATUS, 0, None),
            ("a wrong report", r"\r\r\nlocalhost => 127.0.0.1 (1 address)\r\r\n", GOOD_STATUS, 0, "localhost gave"),
            ("a report without CR", r"\nlocalhost -> 127.0.0.1 (1 address)\n", GOOD_STATUS, 0, "localhost gave"),
            ("a failing status", GOOD_LOCALHOST, GOOD_STATUS, 3, "localhost gave"),
            ("another version in /?", GOOD_LOCALHOST, GOOD_STATUS.replace("1.0.0", "9.9.9"), 0, "/? gave"),
        ]
        for what, localhost, status, code, said in rows:
            with self.subTest(what):
                program = os.path.join(self.work, "stand-in")
                with open(program, "w") as f:
                    f.write("#!/bin/sh\nif [ \"$1\" = localhost ]; then printf '%s'; exit %d; fi\nprintf '%s'\n"
                            % (localhost, code, status))
                os.chmod(program, 0o755)
                if said is None:
                    checker.check_program([program], "1.0.0", True)
                else:
                    self.assertFault(said, checker.check_program, [program], "1.0.0", True)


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
                if said is None:
                    checker.check_members(members, expected, expected[0])
                else:
                    self.assertFault(said, checker.check_members, members, expected, expected[0])


    def test_the_fields_of_a_debian_package(self):
        # Each field as the build makes it, or refused in the check's words,
        # before lintian runs.
        row = ROWS["nettell_1.0.0_amd64.deb"]
        rows = [("another architecture", {"arch": "i386"}, "control fields"),
                ("a C library that does not exist yet", {"depends": "libc6 (>= 9.99)"}, "where dpkg-shlibdeps finds"),
                ("a package that does not exist", {"depends": "libc6 (>= 2.34), nettell-helper"},
                 "where dpkg-shlibdeps finds"),
                ("bash-completion recommended, not suggested", {"suggests": "nettell-helper"}, "Suggests"),
                # What lintian alone sees: an error, no-copyright-file.
                ("no copyright file", {"without": CONTENTS[3]}, "no-copyright-file")]
        for what, fields, said in rows:
            with self.subTest(what), tempfile.TemporaryDirectory(dir=self.work) as work:
                contents = [path for path in CONTENTS if path != fields.get("without")]
                self.assertFault(said, checker.check_deb, self.package(True, **fields), row, "1.0.0", contents, work)

    def test_a_static_program_and_a_hardened_one(self):
        row = ROWS["nettell-1.0.0-x86_64-static.tar.gz"]
        self.assertFault("asks for a loader: not a static program", checker.check_program_file,
                         self.programs["x86_64"], row, True)
        lazy = os.path.join(self.work, "lazy")
        subprocess.run(["gcc", os.path.join(self.work, "program.c"), "-o", lazy] + HARDENED + ["-Wl,-z,lazy"],
                       check=True)
        self.assertFault("is not hardened: bound lazily", checker.check_program_file, lazy, row, None)

    def test_the_make_up_of_an_rpm(self):
        # Each as rpmbuild makes it from its recipe, or refused in the check's words.
        if not shutil.which("rpmbuild"):
            self.skipTest("rpmbuild is not installed")
        row = ROWS["nettell-1.0.0-1.x86_64.rpm"]
        rows = [("as the build makes it", {}, None),
                ("the licence not marked as one", {"license": ""}, "the licence is not marked"),
                ("a requirement written by hand", {"requires": "Requires: nettell-helper"}, "Requires"),
                ("a file of no install rule", {"extra": True}, "holds files"),
                ("another architecture", {"arch": "aarch64"}, "fields")]
        for what, changes, said in rows:
            with self.subTest(what), tempfile.TemporaryDirectory(dir=self.work) as work:
                rpm = self.rpm(work, **changes)
                unpacked = os.path.join(work, "unpacked")
                if said is None:
                    program = checker.check_rpm(rpm, row, "1.0.0", ["usr/" + p for p in checker.CONTENTS["rpm"]],
                                                unpacked)
                    ran = []
                    checker.check_rpm_installs(rpm, "1.0.0", work, lambda installed: ran.append(
                        subprocess.run([installed], capture_output=True).stdout))
                    # The stand-in prints its path, cut to its buffer.
                    self.assertEqual(1, len(ran))
                    self.assertTrue(os.path.join(work, "rpm-root/usr/bin/nettell").encode().startswith(ran[0][:-1]))
                    self.assertFault("localhost gave", checker.check_program, [program], "1.0.0", True)
                else:
                    self.assertFault(said, checker.check_rpm, rpm, row, "1.0.0",
                                     ["usr/" + p for p in checker.CONTENTS["rpm"]], unpacked)

    def rpm(self, work, license="%license", requires="", extra=False, arch="x86_64"):
        """A small RPM of the hardened program, made by rpmbuild as the
        build's is, with the changes given."""
        tree = os.path.join(work, "tree")
        for path, data in [("usr/bin/nettell", None), ("usr/share/licenses/nettell/LICENSE", b"MIT\n"),
                           ("usr/share/bash-completion/completions/nettell", b"complete -F _longopt nettell\n"),
                           ("usr/share/man/man1/nettell.1.gz", gzip.compress(
                               b".Dd December 13, 2026\n.Dt NETTELL 1\n.Os nettell 1.0.0\n.Sh NAME\n.Nm nettell\n"
                               b".Nd ask the host resolver about one host\n", mtime=0))] + (
                [("usr/share/nettell/extra", b"extra\n")] if extra else []):
            os.makedirs(os.path.dirname(os.path.join(tree, path)), exist_ok=True)
            if data is None:
                shutil.copy(self.programs["x86_64"], os.path.join(tree, path))
            else:
                with open(os.path.join(tree, path), "wb") as f:
                    f.write(data)
        files = ["/usr/bin/nettell", "/usr/share/bash-completion/completions/nettell",
                 "/usr/share/man/man1/nettell.1.gz", "%dir /usr/share/licenses/nettell",
                 "%s /usr/share/licenses/nettell/LICENSE" % license] + (["/usr/share/nettell/extra"] if extra else [])
        recipe = os.path.join(work, "nettell.recipe")
        with open(recipe, "w") as f:
            f.write("Name: nettell\nVersion: 1.0.0\nRelease: 1\nSummary: Ask the host resolver about one host\n"
                    "License: MIT\nURL: https://nettell.invalid/\nPackager: nettell maintainers "
                    "<nobody@nettell.invalid>\nGroup: Applications/Internet\n%s\n%%description\nA stand-in, for the package "
                    "test's own test.\n%%define __os_install_post %%{nil}\n%%define _build_id_links none\n"
                    "%%install\ncp -a %s/. %%{buildroot}/\n%%files\n%%defattr(-,root,root)\n%s\n%%changelog\n"
                    "* Sun Dec 13 2026 nettell maintainers <nobody@nettell.invalid> - 1.0.0-1\n- A stand-in.\n"
                    % (requires, tree, "\n".join(files)))
        subprocess.run(["rpmbuild", "-bb", "--target", arch, "--define", "_topdir " + work, recipe], check=True,
                       capture_output=True)
        return os.path.join(work, "RPMS", arch, "nettell-1.0.0-1.%s.rpm" % arch)

    def test_the_debian_program_is_run(self):
        # A package that passes every check of its make-up, but whose
        # program does not answer as nettell: only running it shows that.
        deb = self.package(True)
        row = ROWS["nettell_1.0.0_amd64.deb"]
        with tempfile.TemporaryDirectory(dir=self.work) as work:
            program = checker.check_deb(deb, row, "1.0.0", CONTENTS, work)
            self.assertFault("localhost gave", checker.check_program, [program], "1.0.0", True)

    def depends(self):
        """What dpkg-shlibdeps finds the x86-64 program needs (asked once)."""
        if getattr(Checks, "found_depends", None):
            return Checks.found_depends
        with tempfile.TemporaryDirectory(dir=self.work) as work:
            os.mkdir(os.path.join(work, "debian"))
            open(os.path.join(work, "debian", "control"), "w").close()
            found = subprocess.run(["dpkg-shlibdeps", "-O", "-e", self.programs["x86_64"]], cwd=work,
                                   capture_output=True, text=True, check=True).stdout
        Checks.found_depends = found.split("shlibs:Depends=", 1)[1].strip()
        return Checks.found_depends

    def package(self, manual, arch="amd64", depends=None, suggests="bash-completion", without=None):
        """A small Debian package of a hardened program, as lintian wants
        one, with or without its manual, for the architecture named, with
        the fields given (Depends by default as dpkg-shlibdeps finds it)."""
        tree = tempfile.mkdtemp(dir=self.work)
        os.chmod(tree, 0o755)
        for folder in ["DEBIAN", "usr/bin", "usr/share/man/man1", "usr/share/doc/nettell",
                       "usr/share/bash-completion/completions"]:
            os.makedirs(os.path.join(tree, folder), mode=0o755)
        shutil.copy(self.programs["x86_64"], os.path.join(tree, "usr/bin/nettell"))
        files = {
            "DEBIAN/control": "Package: nettell\nVersion: 1.0.0\nArchitecture: %s\nMaintainer: nettell "
                              "maintainers <nobody@nettell.invalid>\nDepends: %s\nSection: net\n"
                              "Priority: optional\nSuggests: %s\nDescription: ask the host resolver about one host\n"
                              " A stand-in, for the checker's own test.\n" % (arch, depends or self.depends(), suggests),
            "usr/share/doc/nettell/copyright": "Format: https://www.debian.org/doc/packaging-manuals/"
                                               "copyright-format/1.0/\nUpstream-Name: nettell\n\nFiles: *\n"
                                               "Copyright: 2026 the nettell authors\nLicense: Expat\n\n"
                                               "License: Expat\n Permission is hereby granted, free of charge.\n",
            "usr/share/bash-completion/completions/nettell": "complete -F _longopt nettell\n",
        }
        for path, text in files.items():
            with open(os.path.join(tree, path), "w") as f:
                f.write(text)
        for path, text in [("usr/share/doc/nettell/changelog.gz", "nettell (1.0.0) unstable; urgency=medium\n\n"
                            "  * A stand-in.\n\n -- nettell maintainers <nobody@nettell.invalid>  "
                            "Sun, 13 Dec 2026 00:00:00 +0000\n")] + (
                [("usr/share/man/man1/nettell.1.gz", ".Dd December 13, 2026\n.Dt NETTELL 1\n.Os nettell 1.0.0\n"
                  ".Sh NAME\n.Nm nettell\n.Nd ask the host resolver about one host\n")] if manual else []):
            subprocess.run("gzip -9n > '%s'" % os.path.join(tree, path), shell=True, input=text.encode(), check=True)
        if without:
            os.remove(os.path.join(tree, without))
        for folder, _, names in os.walk(tree):
            for name in names:
                os.chmod(os.path.join(folder, name), 0o755 if folder.endswith("/usr/bin") else 0o644)
        deb = os.path.join(self.work, "nettell_1.0.0_amd64_%s.deb" % ("manual" if manual else "bare"))
        subprocess.run(["dpkg-deb", "--root-owner-group", "-Zgzip", "-b", tree, deb], check=True, capture_output=True)
        return deb


if __name__ == "__main__":
    unittest.main(verbosity=2)
