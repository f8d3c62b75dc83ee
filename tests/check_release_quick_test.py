#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""scripts/check-release's own checks, each against small fixtures that
only it refuses, in seconds: what needs a whole release (the rebuild, every
package's make-up) is check_release_test.py's, in the slow loop.

Each row passes a good fixture and refuses a damaged one with the check's
own words, so a check that goes blind, or refuses what is good, fails here.
"""

import contextlib
import importlib.machinery
import importlib.util
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no cache of compiled modules beside the sources
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
loader = importlib.machinery.SourceFileLoader("check_release", os.path.join(ROOT, "scripts", "check-release"))
checker = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
loader.exec_module(checker)
checker.VERSION = "1.0.0"
ROWS = checker.shipped("1.0.0")

HARDENED = ["-O2", "-s", "-fPIE", "-pie", "-fstack-protector-all", "-Wl,-z,relro,-z,now", "-Wl,-z,noexecstack"]
PROGRAM = b"#include <stdio.h>\nint main(int argc, char **argv) { char b[64]; snprintf(b, sizeof b, \"%s\", " \
          b"argv[0]); puts(b); return argc; }\n"
GOOD_LOCALHOST = r"\r\r\nlocalhost -> 127.0.0.1 (1 address)\r\r\n"
GOOD_STATUS = r"nettell 1.0.0 sockets 1.1 on the GNU C Library 2.36\r\r\nStatus: Running\r\r\n"


class Checks(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="nettell-check-")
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

    def folder(self, files):
        """A release folder of the files given, {name: bytes}."""
        dist = tempfile.mkdtemp(dir=self.work)
        for name, data in files.items():
            with open(os.path.join(dist, name), "wb") as f:
                f.write(data)
        checker.DIST = dist
        return dist

    def test_sums(self):
        # What sha256sum --check --strict refuses, and what it lets pass but
        # sha256sum does not write.
        files = {"nettell-1.0.0.tar.gz": b"sources", "nettell_1.0.0_amd64.deb": b"package"}
        sums = "".join("%s  %s\n" % (subprocess.run(["sha256sum"], input=data, capture_output=True, check=True)
                                      .stdout.decode().split()[0], name) for name, data in sorted(files.items()))
        wrong = sums.replace(sums[:64], "%064x" % (int(sums[:64], 16) ^ 1))
        first, second = sums.splitlines(True)
        strict = "sha256sum --check --strict"
        written = "not as sha256sum writes"
        rows = [
            ("as sha256sum writes them", sums, None),
            ("a sum of the right length, wrong", wrong, strict),
            ("a file listed that is not there", sums + "%s  nettell_1.0.0_i386.deb\n" % ("0" * 64), strict),
            ("a line that is no sum", sums + "nettell-1.0.0.tar.gz\n", strict),
            ("a file there that is not listed", first, written),
            ("a file listed twice", sums + second, written),
            # A file that is there, named through the folder's parent.
            ("a path through another folder", lambda dist: sums + first.replace(
                "  ", "  ../%s/" % os.path.basename(dist)), written),
            ("CR LF", sums.replace("\n", "\r\n"), written),
            ("not sorted", second + first, written),
            ("no LF at the end", sums[:-1], written),
            ("binary mode's star", sums.replace("  ", " *"), written),
            ("BSD's tagged lines", subprocess.run(["sha256sum", "--tag"] + sorted(files), cwd=self.folder(files),
                                                  capture_output=True, text=True).stdout, written),
        ]
        for what, text, said in rows:
            with self.subTest(what):
                dist = self.folder(files)
                with open(os.path.join(dist, "SHA256SUMS"), "w", newline="") as f:
                    f.write(text(dist) if callable(text) else text)
                if said is None:
                    checker.check_sums(sorted(files))
                else:
                    self.assertFault(said, checker.check_sums, sorted(files))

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

    def test_the_commit_of_the_sources(self):
        # What the byte comparison with git archive cannot see: the commit
        # itself holds a link, a submodule or a made file, or lacks what a
        # rebuild needs. Each change is made in the index.
        def git(repo, *arguments):
            return subprocess.run(["git", "-C", repo, "-c", "user.name=test", "-c", "user.email=test@nettell.invalid"]
                                  + list(arguments), capture_output=True, check=True).stdout

        def add(path):
            def change(repo):
                os.makedirs(os.path.dirname(os.path.join(repo, path)), exist_ok=True)
                open(os.path.join(repo, path), "w").close()
                git(repo, "add", path)
            return change

        def link(repo):
            os.symlink("CMakeLists.txt", os.path.join(repo, "link"))
            git(repo, "add", "link")

        rows = [
            ("as a release needs it", lambda repo: None, None),
            ("a link", link, "link or submodule at link"),
            ("a submodule", lambda repo: git(repo, "update-index", "--add", "--cacheinfo",
                                             "160000,%s,vendor" % ("1" * 40)), "link or submodule at vendor"),
            ("Python's bytecode", add("tests/__pycache__/x.cpython-311.pyc"), "made, not written"),
            ("a build folder", add("build/CMakeCache.txt"), "made, not written"),
            ("no scripts/build-packages", lambda repo: git(repo, "rm", "-qf", "scripts/build-packages"),
             "lacks scripts/build-packages"),
        ]
        for what, change, said in rows:
            with self.subTest(what):
                repo = tempfile.mkdtemp(dir=self.work)
                git(repo, "init", "-q")
                for path in checker.NEEDED:
                    add(path)(repo)
                change(repo)
                git(repo, "commit", "-q", "-m", what)
                dist = self.folder({})
                archive = git(repo, "-c", "tar.umask=0022", "archive", "--format=tar", "--prefix=nettell-1.0.0/",
                              "HEAD")
                with open(os.path.join(dist, "nettell-1.0.0.tar.gz"), "wb") as f:
                    f.write(subprocess.run(["gzip", "-9n"], input=archive, capture_output=True, check=True).stdout)
                os.environ["NETTELL_SOURCE_REPO"], checker.COMMIT = repo, "HEAD"
                if said is None:
                    checker.check_sources("nettell-1.0.0.tar.gz")
                else:
                    self.assertFault(said, checker.check_sources, "nettell-1.0.0.tar.gz")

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
                    checker.check_program([program], True)
                else:
                    self.assertFault(said, checker.check_program, [program], True)

    def test_a_package_built_again(self):
        rows = [("the same bytes", b"package", None),
                ("the same length, other bytes", b"packagf", "differs"),
                ("longer", b"package!", "diffoscope says:")]
        for what, again, said in rows:
            with self.subTest(what):
                self.folder({"nettell_1.0.0_amd64.deb": b"package"})
                rebuilt = tempfile.mkdtemp(dir=self.work)
                with open(os.path.join(rebuilt, "nettell_1.0.0_amd64.deb"), "wb") as f:
                    f.write(again)
                if said is None:
                    checker.check_rebuilt("nettell_1.0.0_amd64.deb", rebuilt)
                else:
                    self.assertFault(said, checker.check_rebuilt, "nettell_1.0.0_amd64.deb", rebuilt)

    def test_packages_built_again_once(self):
        # The source archive's own scripts/build-packages builds them, once:
        # a second proof takes them from the folder --rebuilt names.
        tree = tempfile.mkdtemp(dir=self.work)
        os.makedirs(os.path.join(tree, "nettell-1.0.0", "scripts"))
        builder = os.path.join(tree, "nettell-1.0.0", "scripts", "build-packages")
        runs = os.path.join(self.work, "runs")
        with open(builder, "w") as f:
            f.write("#!/bin/sh\necho ran >>'%s'\necho package >\"$2/nettell_1.0.0_amd64.deb\"\n" % runs)
        os.chmod(builder, 0o755)
        dist = self.folder({})
        subprocess.run(["tar", "-czf", os.path.join(dist, "nettell-1.0.0.tar.gz"), "-C", tree, "nettell-1.0.0"],
                       check=True)
        checker.REBUILT = tempfile.mkdtemp(dir=self.work)
        for _ in range(2):
            with tempfile.TemporaryDirectory(dir=self.work) as work:
                with open(os.path.join(checker.rebuilt_packages(work), "nettell_1.0.0_amd64.deb")) as f:
                    self.assertEqual("package\n", f.read())
        with open(runs) as f:
            self.assertEqual(["ran\n"], f.readlines())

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
                    checker.check_members(members, expected)
                else:
                    self.assertFault(said, checker.check_members, members, expected)

    def test_lintian_warnings_refuse(self):
        # A package with one warning alone, its manual taken out
        # (no-manual-page), among two with it, which pass: checked together,
        # the one at fault is named, not the first, nor the last. Of another
        # architecture, as in a release: lintian checks one package of a
        # name, version and architecture.
        if not shutil.which("lintian"):
            self.skipTest("lintian is not installed")
        good, bad = self.package(True), self.package(False, "i386")
        checker.DIST = "dist"
        with contextlib.redirect_stderr(io.StringIO()) as said, self.assertRaises(SystemExit):
            checker.check_lintian({"a.deb": good, "b.deb": bad, "c.deb": good}, self.work)
        self.assertRegex(said.getvalue(), r"(?s)^check-release: FAIL: b\.deb: lintian: .*no-manual-page")

    def test_the_debian_program_is_run(self):
        # A package that passes every check of its make-up, but whose
        # program does not answer as nettell: only running it shows that.
        deb = self.package(True)
        self.folder({})
        shutil.copy(deb, os.path.join(checker.DIST, "nettell_1.0.0_amd64.deb"))
        row = ROWS["nettell_1.0.0_amd64.deb"]
        with tempfile.TemporaryDirectory(dir=self.work) as work:
            run = checker.check_deb("nettell_1.0.0_amd64.deb", row, work)
            self.assertFault("localhost gave", run)

    def depends(self):
        """What dpkg-shlibdeps finds the x86-64 program needs."""
        with tempfile.TemporaryDirectory(dir=self.work) as work:
            os.mkdir(os.path.join(work, "debian"))
            open(os.path.join(work, "debian", "control"), "w").close()
            found = subprocess.run(["dpkg-shlibdeps", "-O", "-e", self.programs["x86_64"]], cwd=work,
                                   capture_output=True, text=True, check=True).stdout
        return found.split("shlibs:Depends=", 1)[1].strip()

    def package(self, manual, arch="amd64"):
        """A small Debian package of a hardened program, as lintian wants
        one, with or without its manual, for the architecture named."""
        tree = tempfile.mkdtemp(dir=self.work)
        os.chmod(tree, 0o755)
        for folder in ["DEBIAN", "usr/bin", "usr/share/man/man1", "usr/share/doc/nettell",
                       "usr/share/bash-completion/completions"]:
            os.makedirs(os.path.join(tree, folder), mode=0o755)
        shutil.copy(self.programs["x86_64"], os.path.join(tree, "usr/bin/nettell"))
        files = {
            "DEBIAN/control": "Package: nettell\nVersion: 1.0.0\nArchitecture: %s\nMaintainer: nettell "
                              "maintainers <nobody@nettell.invalid>\nDepends: %s\nSection: net\n"
                              "Priority: optional\nDescription: ask the host resolver about one host\n"
                              " A stand-in, for the checker's own test.\n" % (arch, self.depends()),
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
        for folder, _, names in os.walk(tree):
            for name in names:
                os.chmod(os.path.join(folder, name), 0o755 if folder.endswith("/usr/bin") else 0o644)
        deb = os.path.join(self.work, "nettell_1.0.0_amd64_%s.deb" % ("manual" if manual else "bare"))
        subprocess.run(["dpkg-deb", "--root-owner-group", "-Zgzip", "-b", tree, deb], check=True, capture_output=True)
        return deb


if __name__ == "__main__":
    unittest.main(verbosity=2)
