#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""scripts/check-release's own checks, each against small fixtures that
only it refuses, in seconds: what needs a whole release (the rebuild of
every package) is check_release_test.py's, in the slow loop.

    check_release_quick_test.py [BUILD]   (BUILD's packages folder signed)

Each row passes a good fixture and refuses a damaged one with the check's
own words, so a check that goes blind, or refuses what is good, fails here.
"""

import gzip
import hashlib
import importlib.machinery
import importlib.util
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
# The build whose packages (its packages target's) the signed releases hold.
BUILD = sys.argv.pop(1) if len(sys.argv) > 1 and os.path.isdir(sys.argv[1]) else os.path.join(ROOT, "build")


class Checks(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="nettell-check-")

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

    def test_the_source_archive(self):
        # The archive is the commit asked for, as git archive of it packed
        # by gzip -9n makes it: (what, the archive, the FAIL line's words).
        repo = tempfile.mkdtemp(dir=self.work)

        def git(*arguments):
            return subprocess.run(["git", "-C", repo, "-c", "user.name=test", "-c", "user.email=test@nettell.invalid"]
                                  + list(arguments), capture_output=True, check=True).stdout

        def archive(treeish, level="-9n"):
            made = git("-c", "tar.umask=0022", "archive", "--format=tar", "--prefix=nettell-1.0.0/", treeish)
            return subprocess.run(["gzip", level], input=made, capture_output=True, check=True).stdout

        git("init", "-q")
        for number, path in enumerate(checker.NEEDED):
            os.makedirs(os.path.dirname(os.path.join(repo, path)) or repo, exist_ok=True)
            with open(os.path.join(repo, path), "w") as f:
                f.write("%d\n" % number)
            git("add", path)
            git("commit", "-q", "-m", path)
        head = git("rev-parse", "HEAD").decode().strip()
        rows = [("as git archive makes it", lambda: archive("HEAD"), None),
                ("of a commit that is not there", lambda: archive("HEAD"), "git failed: "),
                ("of a tree, which names no commit", lambda: archive("HEAD^{tree}"), "names no commit"),
                ("of another commit", lambda: archive("HEAD~1"), "names commit %s, not %s" % (
                    git("rev-parse", "HEAD~1").decode()[:12], head[:12])),
                ("packed by gzip -1", lambda: archive("HEAD", "-1n"), "not the bytes that git archive")]
        os.environ["NETTELL_SOURCE_REPO"], checker.COMMIT = repo, "HEAD"
        for what, made, said in rows:
            with self.subTest(what):
                self.folder({"nettell-1.0.0.tar.gz": made()})
                checker.COMMIT = "no-such-commit" if "not there" in what else "HEAD"
                if said is None:
                    checker.check_sources("nettell-1.0.0.tar.gz")
                else:
                    self.assertFault(said, checker.check_sources, "nettell-1.0.0.tar.gz")

    def test_no_repository_to_ask(self):
        elsewhere = tempfile.mkdtemp(dir=self.work)
        kept = checker.SCRIPT_REPO, os.environ.pop("NETTELL_SOURCE_REPO", None), os.getcwd()
        try:
            checker.SCRIPT_REPO = elsewhere
            os.chdir(elsewhere)
            self.assertFault("no repository to read the commit from", checker.repository)
        finally:
            checker.SCRIPT_REPO = kept[0]
            os.chdir(kept[2])
            if kept[1] is not None:
                os.environ["NETTELL_SOURCE_REPO"] = kept[1]

    def test_a_folder_that_is_no_release(self):
        # Refused before anything is read or built: (what, its files, the FAIL line's end).
        sums = {"SHA256SUMS": b""}
        rows = [("no source archive", sums, "no single source archive nettell-VERSION.tar.gz: []"),
                ("two source archives", dict(sums, **{"nettell-1.0.0.tar.gz": b"", "nettell-1.0.1.tar.gz": b""}),
                 "no single source archive"),
                ("a file no release holds", dict(sums, **{"nettell-1.0.0.tar.gz": b"", "notes.txt": b""}),
                 "a release holds ['SHA256SUMS', ")]
        # A source archive that no tool can read fails in its FAIL line too,
        # named by what refused it; the folder otherwise as a release's.
        junk = {name: b"" for name in self.shipped()}
        junk["nettell-1.0.0.tar.gz"] = b"not an archive"
        junk["SHA256SUMS"] = "".join("%s  %s\n" % (hashlib.sha256(data).hexdigest(), name)
                                     for name, data in sorted(junk.items())).encode()
        rows.append(("a source archive that is no archive", junk, "nettell-1.0.0.tar.gz: ReadError: "))
        # A file named that no release holds.
        rows.append(("a file asked for that no release holds", dict(junk, only="nettell_1.0.0_amd64deb"),
                     "nettell_1.0.0_amd64deb: no such file in a release"))
        for what, files, said in rows:
            with self.subTest(what):
                files = dict(files)
                only = [files.pop("only")] if "only" in files else []
                dist = self.folder(files)
                result = subprocess.run([loader.path, dist] + only, capture_output=True, text=True)
                self.assertEqual(1, result.returncode)
                self.assertNotIn("FAIL", result.stdout)
                self.assertEqual(1, len(result.stderr.splitlines()), result.stderr)
                self.assertRegex(result.stderr, r"^check-release: FAIL: [^\n]*%s" % re.escape(said))

    def shipped(self):
        return [name for row in checker.platforms.rows() for name in checker.platforms.package_names(row, "1.0.0")]

    def test_a_package_built_again(self):
        rows = [("the same bytes", b"package", None),
                ("not built at all", None, "the sources build no such package"),
                ("the same length, other bytes", b"packagf", "differs"),
                ("longer", b"package!", "diffoscope says:")]
        for what, again, said in rows:
            with self.subTest(what):
                self.folder({"nettell_1.0.0_amd64.deb": b"package"})
                rebuilt = tempfile.mkdtemp(dir=self.work)
                if again is not None:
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
            f.write("#!/bin/sh\necho \"ran $1\" >>'%s'\necho package >\"$3/nettell_1.0.0_amd64.deb\"\n" % runs)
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
            # Packed alone: the release's own builds ran the package tests.
            self.assertEqual(["ran --unchecked\n"], f.readlines())


class SignedReleases(unittest.TestCase):
    """The checks of a signed release, against a folder of the build's own
    .deb and RPM signed by scripts/sign-release with a throwaway key, then
    damaged one way at a time: each refused in its check's words."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="nettell-signed-")
        cls.keys = {}
        for name in ["release", "other"]:
            home = os.path.join(cls.work, name + "-gnupg")
            os.mkdir(home, 0o700)
            gpg = ["gpg", "--homedir", home, "--batch", "--quiet"]
            subprocess.run(gpg + ["--passphrase", "", "--quick-gen-key", "nettell %s <%s@nettell.invalid>" % (
                name, name), "ed25519", "sign", "never"], check=True, capture_output=True)
            secret = os.path.join(cls.work, name + ".asc")
            with open(secret, "wb") as f:
                f.write(subprocess.run(gpg + ["--armor", "--export-secret-keys"], check=True,
                                       capture_output=True).stdout)
            public = os.path.join(cls.work, name + "-public.asc")
            with open(public, "wb") as f:
                f.write(subprocess.run(gpg + ["--armor", "--export"], check=True, capture_output=True).stdout)
            cls.keys[name] = (home, secret, public)
        made = os.path.join(BUILD, "packages")
        cls.deb, cls.rpm = [name for ending in [".deb", ".rpm"] for name in sorted(os.listdir(made))
                            if name.endswith(ending)]
        cls.good = os.path.join(cls.work, "good")
        os.mkdir(cls.good)
        for name in [cls.deb, cls.rpm]:
            shutil.copy(os.path.join(made, name), cls.good)
        cls.sign("repositories", cls.good)
        files = sorted(os.path.relpath(os.path.join(f, n), cls.good) for f, _, names in os.walk(cls.good)
                       for n in names)
        with open(os.path.join(cls.good, "SHA256SUMS"), "wb") as f:
            f.write(subprocess.run(["sha256sum", "--"] + files, cwd=cls.good, check=True,
                                   capture_output=True).stdout)
        cls.sign("sums", cls.good)

    @classmethod
    def sign(cls, step, folder, key="release"):
        subprocess.run([os.path.join(ROOT, "scripts", "sign-release"), "--key", cls.keys[key][1],
                        "--url", "https://nettell.invalid/download/", step, folder], check=True,
                       capture_output=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def signed_by(self, key, *arguments):
        """gpg of KEY's keyring, on the folder's files."""
        subprocess.run(["gpg", "--homedir", self.keys[key][0], "--batch", "--yes", "--quiet"] + list(arguments),
                       check=True, capture_output=True)

    def copy(self):
        dist = tempfile.mkdtemp(dir=self.work)
        shutil.rmtree(dist)
        shutil.copytree(self.good, dist)
        checker.DIST = dist
        return dist

    def edit(self, path, old, new):
        with open(path, "rb") as f:
            data = f.read()
        self.assertIn(old, data)
        with open(path, "wb") as f:
            f.write(data.replace(old, new, 1))

    def test_each_check(self):
        self.addCleanup(setattr, checker, "SCRIPT_REPO", checker.SCRIPT_REPO)
        packages = {self.deb: None, self.rpm: None}
        work = tempfile.mkdtemp(dir=self.work)
        ring = checker.keyring(self.keys["release"][2], work)
        other = os.path.join(self.work, "other-ring")
        os.makedirs(other, exist_ok=True)

        def sums(dist):
            checker.verify(ring[0], os.path.join(dist, "SHA256SUMS.asc"), os.path.join(dist, "SHA256SUMS"))

        def apt(dist):
            checker.check_apt(ring[0], packages)

        def rpm_repository(dist):
            checker.check_rpm_repository(ring[0], packages)

        def rpm_signed(dist):
            checker.check_rpm_signed(self.rpm, self.keys["release"][2], tempfile.mkdtemp(dir=self.work))

        def keys(dist):
            checker.check_keys(ring)

        def resign_release(dist, key="release"):
            with open(os.path.join(dist, "Packages"), "rb") as f:
                packages_text = f.read()
            with open(os.path.join(dist, "Packages.gz"), "wb") as f:
                f.write(gzip.compress(packages_text, mtime=0))
            alone = tempfile.mkdtemp(dir=self.work)
            for name in ["Packages", "Packages.gz"]:
                shutil.copy(os.path.join(dist, name), alone)
            release = subprocess.run(["apt-ftparchive", "release", "."], cwd=alone, check=True,
                                     capture_output=True).stdout
            with open(os.path.join(dist, "Release"), "wb") as f:
                f.write(release)
            self.signed_by(key, "--clearsign", "-o", os.path.join(dist, "InRelease"), os.path.join(dist, "Release"))
            self.signed_by(key, "--armor", "--detach-sign", "-o", os.path.join(dist, "Release.gpg"),
                           os.path.join(dist, "Release"))

        def without_the_deb(dist):
            with open(os.path.join(dist, "Packages")) as f:
                text = f.read()
            with open(os.path.join(dist, "Packages"), "w") as f:
                f.write("".join(s + "\n\n" for s in text.split("\n\n") if s.strip() and self.deb not in s))
            resign_release(dist)

        def without_the_rpm(dist):
            alone = tempfile.mkdtemp(dir=self.work)
            subprocess.run(["createrepo_c", "--quiet", "--no-database", "--simple-md-filenames", alone], check=True)
            shutil.rmtree(os.path.join(dist, "repodata"))
            shutil.copytree(os.path.join(alone, "repodata"), os.path.join(dist, "repodata"))
            self.signed_by("release", "--armor", "--detach-sign", "-o", os.path.join(dist, "repodata/repomd.xml.asc"),
                           os.path.join(dist, "repodata/repomd.xml"))

        def repodata(dist, *options):
            """The RPM repository's data made anew with createrepo_c's
            OPTIONS, and signed."""
            shutil.rmtree(os.path.join(dist, "repodata"))
            subprocess.run(["createrepo_c", "--quiet", "--no-database", "--simple-md-filenames"] + list(options)
                           + [dist], check=True)
            self.signed_by("release", "--armor", "--detach-sign", "-o", os.path.join(dist, "repodata/repomd.xml.asc"),
                           os.path.join(dist, "repodata/repomd.xml"))

        def without_primary(dist):
            path = os.path.join(dist, "repodata/repomd.xml")
            with open(path) as f:
                text = f.read()
            with open(path, "w") as f:
                f.write(re.sub(r'<data type="primary">.*?</data>', "", text, flags=re.S))
            self.signed_by("release", "--armor", "--detach-sign", "-o", path + ".asc", path)

        def packages_gz_of_another(dist):
            with open(os.path.join(dist, "Packages"), "rb") as f:
                text = f.read()
            resign_release(dist)  # Packages.gz of Packages, and Release, signed
            with open(os.path.join(dist, "Packages.gz"), "wb") as f:
                f.write(gzip.compress(text + b"\n", mtime=0))
            alone = tempfile.mkdtemp(dir=self.work)
            for name in ["Packages", "Packages.gz"]:
                shutil.copy(os.path.join(dist, name), alone)
            with open(os.path.join(dist, "Release"), "wb") as f:
                f.write(subprocess.run(["apt-ftparchive", "release", "."], cwd=alone, check=True,
                                       capture_output=True).stdout)
            for signature in [["--clearsign", "-o", "InRelease"], ["--armor", "--detach-sign", "-o", "Release.gpg"]]:
                self.signed_by("release", *signature[:-1], os.path.join(dist, signature[-1]),
                               os.path.join(dist, "Release"))

        def packages_edited(old, new):
            """Packages edited, then Packages.gz and Release made anew and
            signed by the key, as a careless release would be."""
            def damage(dist):
                self.edit(os.path.join(dist, "Packages"), old, new)
                resign_release(dist)
            return damage

        def repodata_of(folder_files):
            """The RPM repository's data made of other RPMs (name: path),
            signed by the key."""
            def damage(dist):
                alone = tempfile.mkdtemp(dir=self.work)
                for name, path in folder_files(dist).items():
                    shutil.copy(path, os.path.join(alone, name))
                subprocess.run(["createrepo_c", "--quiet", "--no-database", "--simple-md-filenames", alone],
                               check=True)
                shutil.rmtree(os.path.join(dist, "repodata"))
                shutil.copytree(os.path.join(alone, "repodata"), os.path.join(dist, "repodata"))
                self.signed_by("release", "--armor", "--detach-sign", "-o",
                               os.path.join(dist, "repodata/repomd.xml.asc"), os.path.join(dist, "repodata/repomd.xml"))
            return damage

        def rpmlint_refuses(dist):
            # rpmlint's own settings broken: it refuses every RPM.
            broken = tempfile.mkdtemp(dir=self.work)
            os.makedirs(os.path.join(broken, "packaging"))
            with open(os.path.join(broken, "packaging", "rpmlint.toml"), "w") as f:
                f.write("not settings [\n")
            checker.SCRIPT_REPO = broken

        def rpm_by_other(dist):
            subprocess.run(["rpmsign", "--addsign", "--define", "__gpg /usr/bin/gpg", "--define",
                            "_gpg_path " + self.keys["other"][0], "--define", "_gpg_name nettell other",
                            os.path.join(dist, self.rpm)], check=True, capture_output=True)

        # (what is damaged, the damage, the check, the refusal's words)
        rows = [
            ("nothing", lambda d: None, [sums, apt, rpm_repository, rpm_signed, keys], None),
            ("SHA256SUMS.asc signed by another key", lambda d: self.signed_by(
                "other", "--armor", "--detach-sign", "-o", os.path.join(d, "SHA256SUMS.asc"),
                os.path.join(d, "SHA256SUMS")), [sums], "not signed by the key"),
            ("SHA256SUMS changed after it was signed", lambda d: self.edit(os.path.join(d, "SHA256SUMS"), b"  ", b" *"),
             [sums], "not signed by the key"),
            ("a damaged Packages", lambda d: self.edit(os.path.join(d, "Packages"), b"Size: ", b"Size: 1"), [apt],
             "Release lists"),
            ("a Packages that serves no .deb, signed", without_the_deb, [apt], "Packages serves [], not the"),
            ("InRelease signed by another key", lambda d: resign_release(d, "other"), [apt], "not signed by the key"),
            ("Release changed after InRelease", lambda d: self.edit(os.path.join(d, "Release"), b"Suite: stable",
                                                                    b"Suite: stale!"), [apt], "InRelease signs"),
            ("a damaged repomd.xml", lambda d: self.edit(os.path.join(d, "repodata/repomd.xml"), b"<revision>",
                                                         b"<revision>1"), [rpm_repository], "not signed by the key"),
            ("repomd.xml signed by another key", lambda d: self.signed_by(
                "other", "--armor", "--detach-sign", "-o", os.path.join(d, "repodata/repomd.xml.asc"),
                os.path.join(d, "repodata/repomd.xml")), [rpm_repository], "not signed by the key"),
            ("an RPM repository that serves no RPM, signed", without_the_rpm, [rpm_repository],
             "the RPM repository serves [], not the"),
            ("a .repo that checks no signature", lambda d: self.edit(os.path.join(d, "nettell.repo"),
                                                                     b"repo_gpgcheck=1", b"repo_gpgcheck=0"),
             [rpm_repository], "nettell.repo does not check"),
            ("an RPM signed by another key", rpm_by_other, [rpm_signed], "not signed by the key"),
            ("an RPM that rpmlint refuses", rpmlint_refuses, [rpm_signed], "rpmlint: "),
            ("a repomd.xml that sums by SHA-1", lambda d: repodata(d, "--checksum", "sha1"), [rpm_repository],
             "by sha1, not sha256"),
            ("a repomd.xml without primary data", without_primary, [rpm_repository], "names no single primary"),
            ("a Packages.gz of another text", packages_gz_of_another, [apt], "Packages.gz is not Packages"),
            ("a Packages that serves another file, signed",
             packages_edited(b"Filename: ./", b"Filename: ./other-"), [apt], "Packages serves 'other-"),
            ("a Packages that gives another size, signed", packages_edited(b"\nSize: ", b"\nSize: 1"), [apt],
             "another size or sum than its own"),
            ("a data file repomd.xml sums otherwise", lambda d: self.edit(
                os.path.join(d, "repodata/other.xml.gz"), b"\x1f", b"\x1e"), [rpm_repository],
             "repomd.xml gives repodata/other.xml.gz another size or sum"),
            ("an RPM repository that serves another file", repodata_of(lambda d: {
                "nettell-9.9.9-1.x86_64.rpm": os.path.join(d, self.rpm)}), [rpm_repository],
             "serves 'nettell-9.9.9-1.x86_64.rpm', no RPM"),
            ("an RPM repository of the RPM before it was signed", repodata_of(lambda d: {
                self.rpm: os.path.join(BUILD, "packages", self.rpm)}), [rpm_repository],
             "gives %s another sum than its own" % "nettell-1.0.0-1.x86_64.rpm"),
            ("another key in KEYS", lambda d: shutil.copy(self.keys["other"][2], os.path.join(d, "KEYS")), [keys],
             "holds the key"),
        ]
        for what, damage, checks, said in rows:
            with self.subTest(what):
                dist = self.copy()
                checker.SCRIPT_REPO = ROOT
                damage(dist)
                for check in checks:
                    if said is None:
                        check(dist)
                    else:
                        with self.assertRaises(checker.Fault) as caught:
                            check(dist)
                        self.assertIn(said, str(caught.exception))

    def test_an_rpm_less_its_signature(self):
        # What the signature covers, a signed RPM's and its unsigned self's:
        # the same; with a byte of its payload changed: another.
        with open(os.path.join(self.good, self.rpm), "rb") as f, \
                open(os.path.join(BUILD, "packages", self.rpm), "rb") as g:
            signed, unsigned = f.read(), g.read()
        self.assertNotEqual(signed, unsigned)
        self.assertEqual(checker.covered(signed), checker.covered(unsigned))
        self.assertNotEqual(checker.covered(signed), checker.covered(unsigned[:-1] + bytes([unsigned[-1] ^ 1])))

    def test_a_signed_folder_needs_the_key(self):
        dist = self.copy()
        open(os.path.join(dist, "nettell-1.0.0.tar.gz"), "w").close()
        result = subprocess.run([loader.path, dist], capture_output=True, text=True)
        self.assertEqual(1, result.returncode)
        self.assertRegex(result.stderr, r"^check-release: FAIL: [^\n]*: it is signed: --key names the public key")


if __name__ == "__main__":
    unittest.main(verbosity=2)
