#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""scripts/check-release against a good release and damaged copies of it.

    check_release_test.py DIST REBUILT COMMIT REPOSITORY KEY

The release in DIST is signed with KEY (the public key): proved with it,
refused with another, and refused without one. The damaged copies are of
the release less its signatures and repositories, which an unsigned
release would be, so that each damage meets the check it is for rather
than the signatures (check_release_quick_test.py damages those).

The good release in DIST, of COMMIT in REPOSITORY, has passed the release's
own proof, whose rebuilt packages the folder REBUILT keeps; the commit's own
scripts/check-release proves it again. Each row damages one file
of a copy of it in one way, makes SHA256SUMS anew (so that only the
checker's own checks can see the damage), and expects the checker to exit
1 with its FAIL line for that file, saying what is wrong: the source
archive's own checks, or for a package the rebuild's, which sees what no
list foresees (each build's package test checks its package's make-up).
"""

import atexit
import gzip
import io
import os
import re
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile

sys.dont_write_bytecode = True  # no cache of compiled modules beside the sources

if len(sys.argv) < 6:
    sys.exit(__doc__)
SIGNED, REBUILT, COMMIT, REPO, KEY = (sys.argv.pop(1), os.path.abspath(sys.argv.pop(1)), sys.argv.pop(1),
                                      sys.argv.pop(1), sys.argv.pop(1))
CHECKER = os.path.join(REPO, "scripts", "check-release")
os.environ["NETTELL_SOURCE_REPO"] = REPO
VERSION = next(re.fullmatch(r"nettell-([0-9.]+)\.tar\.gz", n).group(1) for n in os.listdir(SIGNED)
               if re.fullmatch(r"nettell-[0-9.]+\.tar\.gz", n))


def unsigned(signed):
    """A copy of the signed release less its signatures and repositories,
    with SHA256SUMS anew: as an unsigned release of the same packages."""
    folder = tempfile.mkdtemp(prefix="nettell-unsigned-")
    shutil.rmtree(folder)
    shutil.copytree(signed, folder, ignore=shutil.ignore_patterns(
        "SHA256SUMS*", "KEYS", "Packages*", "Release*", "InRelease", "nettell.repo", "repodata"))
    files = sorted(os.listdir(folder))
    with open(os.path.join(folder, "SHA256SUMS"), "w") as sums:
        subprocess.run(["sha256sum", "--"] + files, cwd=folder, stdout=sums, check=True)
    return folder


GOOD = unsigned(SIGNED)
atexit.register(shutil.rmtree, GOOD, True)
SOURCES = "nettell-%s.tar.gz" % VERSION
STATIC = "nettell-%s-x86_64-static.tar.gz" % VERSION
ZIP = "nettell-%s-windows-x86_64.zip" % VERSION
DEB = "nettell_%s_amd64.deb" % VERSION
DEB_ARM64 = "nettell_%s_arm64.deb" % VERSION
RPM = "nettell-%s-1.x86_64.rpm" % VERSION
TOP = "nettell-%s/" % VERSION


def edit_tar(path, edit):
    """Writes the tar.gz at path anew with edit(entries) applied to its
    [(TarInfo, data)], keeping its global header (the commit's id)."""
    with tarfile.open(path) as tar:
        headers = dict(tar.pax_headers)
        entries = [(m, tar.extractfile(m).read() if m.isfile() else None) for m in tar.getmembers()]
    entries = edit(entries, headers) or entries
    with open(path, "wb") as raw, gzip.GzipFile(fileobj=raw, mode="wb", mtime=0) as packed, \
            tarfile.open(fileobj=packed, mode="w", format=tarfile.PAX_FORMAT, pax_headers=headers) as tar:
        for info, data in entries:
            if data is not None:
                info.size = len(data)
            tar.addfile(info, io.BytesIO(data) if data is not None else None)


def edit_zip(path, edit):
    with zipfile.ZipFile(path) as archive:
        entries = [(info, archive.read(info)) for info in archive.infolist()]
    entries = edit(entries) or entries
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for info, data in entries:
            archive.writestr(info, data)


def edit_deb(path, edit):
    """Unpacks the package, lets edit change its tree, and builds it anew
    with its files' sums made anew, as a careful forger would."""
    with tempfile.TemporaryDirectory() as work:
        tree = os.path.join(work, "tree")
        subprocess.run(["dpkg-deb", "-R", path, tree], check=True)
        edit(tree)
        sums = subprocess.run("find usr -type f -printf '%P\\0' | sort -z | (cd usr && xargs -0 md5sum) | "
                              "sed 's#  #  usr/#'", shell=True, cwd=tree, capture_output=True, check=True).stdout
        with open(os.path.join(tree, "DEBIAN", "md5sums"), "wb") as f:
            f.write(sums)
        subprocess.run(["dpkg-deb", "--root-owner-group", "-b", tree, path], check=True, stdout=subprocess.DEVNULL)


def package_program(package):
    """The program of another package of the good release."""
    with tempfile.TemporaryDirectory() as work:
        if package.endswith(".deb"):
            subprocess.run(["dpkg-deb", "-x", os.path.join(GOOD, package), work], check=True)
            path = os.path.join(work, "usr/bin/nettell")
        else:
            with zipfile.ZipFile(os.path.join(GOOD, package)) as archive:
                archive.extractall(work)
            path = os.path.join(work, package[: -len(".zip")], "nettell.exe")
        with open(path, "rb") as f:
            return f.read()


def deb_program(change):
    def edit(tree):
        program = os.path.join(tree, "usr/bin/nettell")
        with open(program, "rb") as f:
            data = change(f.read())
        with open(program, "wb") as f:
            f.write(data)
    return edit


def deb_file(path, data):
    def edit(tree):
        with open(os.path.join(tree, path), "wb") as f:
            f.write(data)
    return edit


def deb_text(path, old, new):
    def edit(tree):
        with open(os.path.join(tree, path), "rb") as f:
            data = f.read()
        assert old in data, old
        with open(os.path.join(tree, path), "wb") as f:
            f.write(data.replace(old, new))
    return edit


def deb_depends(depends):
    def edit(tree):
        control = os.path.join(tree, "DEBIAN/control")
        with open(control) as f:
            text = f.read()
        with open(control, "w") as f:
            f.write(re.sub(r"(?m)^Depends: .*$", "Depends: " + depends, text))
    return edit


def readelf(data, option):
    """What readelf says of the program's bytes."""
    with tempfile.NamedTemporaryFile() as program:
        program.write(data)
        program.flush()
        return subprocess.run(["readelf", "-W", option, program.name], capture_output=True, text=True,
                              check=True).stdout


def bound_lazily(data):
    """The program with its immediate binding taken out of its dynamic
    section (BIND_NOW, 8, in FLAGS; NOW, 1, in FLAGS_1), where readelf finds
    it: the loader then binds each call at its first use, and RELRO cannot
    cover the table of those calls."""
    data = bytearray(data)
    entry = "<qQ" if "ELF64" in readelf(data, "-h") else "<iI"
    at = int(re.search(r"\]\s+\.dynamic\s+DYNAMIC\s+[0-9a-f]+\s+([0-9a-f]+)", readelf(data, "-S")).group(1), 16)
    while True:
        tag, value = struct.unpack_from(entry, data, at)
        if tag == 0:
            return bytes(data)
        bits = {30: 8, 0x6FFFFFFB: 1}.get(tag, 0)
        struct.pack_into(entry, data, at, tag, value & ~bits)
        at += struct.calcsize(entry)


def not_position_independent(data):
    """The program's header saying it must load at its fixed address: the
    ELF type at byte 16, EXEC (2)."""
    return data[:16] + struct.pack("<H", 2) + data[18:]


def without_nx(data):
    """The program not marked for DEP (NX_COMPAT, 0x100, in the DLL
    characteristics, 70 bytes into the optional header, which follows the
    4-byte signature and 20-byte file header where the DOS header says)."""
    data = bytearray(data)
    at = struct.unpack_from("<I", data, 0x3C)[0] + 24 + 70
    struct.pack_into("<H", data, at, struct.unpack_from("<H", data, at)[0] & ~0x100)
    return bytes(data)


def file_data(entries, ending, change):
    """Entries with change(data) applied to the one file whose name ends so."""
    hits = [i for i, (info, _) in enumerate(entries) if (info.name if hasattr(info, "name") else info.filename)
            .endswith(ending)]
    assert len(hits) == 1, (ending, hits)
    info, data = entries[hits[0]]
    entries[hits[0]] = (info, change(data))
    return entries


def tar_extra(entries, headers, name):
    info = tarfile.TarInfo(entries[-1][0].name.rsplit("/", 1)[0] + "/" + name)
    info.mode, info.uname, info.gname = 0o644, "root", "root"
    return entries + [(info, b"extra\n")]


def tar_without(entries, ending):
    return [(i, d) for i, d in entries if not i.name.endswith(ending)]


def zip_extra(entries):
    info = zipfile.ZipInfo(entries[0][0].filename.split("/")[0] + "/extra.txt")
    info.external_attr = 0o100644 << 16
    return entries + [(info, b"extra\r\n")]


def static_with_mode(mode, uid):
    def edit(entries, headers):
        for info, _ in entries:
            if info.name.endswith("/bin/nettell"):
                info.mode, info.uid, info.uname = mode, uid, "user" if uid else "root"
    return edit


def dynamic_program(entries, headers):
    # The Debian package's program, linked to glibc, in place of the static one.
    with tempfile.TemporaryDirectory() as work:
        subprocess.run(["dpkg-deb", "-x", os.path.join(GOOD, DEB), work], check=True)
        with open(os.path.join(work, "usr/bin/nettell"), "rb") as f:
            program = f.read()
    return file_data(entries, "/bin/nettell", lambda data: program)


def manual_without_version(data):
    text = gzip.decompress(data).replace(b"\n.Os nettell %s\n" % VERSION.encode(), b"\n.Os\n")
    return gzip.compress(text)


def same_length(old, new):
    def change(data):
        assert old in data, old
        return data.replace(old, new)
    return change


def deb_symlink(tree):
    os.symlink("copyright", os.path.join(tree, "usr/share/doc/nettell/licence"))


def deb_extra(tree):
    with open(os.path.join(tree, "usr/share/doc/nettell/extra"), "w") as f:
        f.write("extra\n")


def deb_without_copyright(tree):
    os.remove(os.path.join(tree, "usr/share/doc/nettell/copyright"))


def deb_architecture(tree):
    control = os.path.join(tree, "DEBIAN/control")
    with open(control) as f:
        text = f.read()
    with open(control, "w") as f:
        f.write(text.replace("Architecture: amd64", "Architecture: i386"))


def truncate(path):
    with open(path, "r+b") as f:
        f.truncate(os.path.getsize(path) // 2)


def sources_cut_short(entries, headers):
    keep = {TOP.rstrip("/"), TOP + "CMakeLists.txt", TOP + "README.md", TOP + "docs", TOP + "docs/releasing.md"}
    return [(i, d) for i, d in entries if i.name.rstrip("/") in keep]


def sources_without_commit(entries, headers):
    headers.clear()


def sources_of_another_commit(entries, headers):
    headers["comment"] = subprocess.run(["git", "-C", REPO, "rev-parse", COMMIT + "~1"], capture_output=True,
                                        text=True, check=True).stdout.strip()


def sources_with_bytecode(entries, headers):
    info = tarfile.TarInfo(TOP + "tests/e2e/__pycache__/resolver_test.cpython-311.pyc")
    info.mode, info.uname, info.gname, info.mtime = 0o644, "root", "root", entries[0][0].mtime
    return entries + [(info, b"\xa7\r\r\n")]


def readme_a_second_later(entries, headers):
    for info, _ in entries:
        if info.name.endswith("/README.md"):
            info.mtime += 1


def repacked_fast(path):
    with open(path, "rb") as f:
        data = gzip.decompress(f.read())
    with open(path, "wb") as f:
        f.write(gzip.compress(data, compresslevel=1, mtime=0))


def one_byte_changed(data):
    at = data.index(b"int main")
    return data[:at] + b"I" + data[at + 1 :]


VERSION_UTF16 = VERSION.encode("utf-16-le")
NINES = re.sub(r"[0-9]", "9", VERSION)

# (what is damaged, file, damage, what the FAIL line must say)
ROWS = [
    ("the Windows manual's lines end in CR CR LF", ZIP,
     lambda p: edit_zip(p, lambda e: file_data(e, "/nettell.txt", lambda d: d.replace(b"\r\n", b"\r\r\n"))),
     "built again"),
    ("a lone CR in the Windows README", ZIP,
     lambda p: edit_zip(p, lambda e: file_data(e, "/README.txt", lambda d: d.replace(b"Windows", b"Win\rdows", 1))),
     "built again"),
    ("a bare LF in the Windows README", ZIP,
     lambda p: edit_zip(p, lambda e: file_data(e, "/README.txt", lambda d: d.replace(b"\r\n", b"\n", 1))),
     "built again"),
    ("a Windows README that does not say how to read the exit status in cmd", ZIP,
     lambda p: edit_zip(p, lambda e: file_data(e, "/README.txt", lambda d: d.replace(b"%ERRORLEVEL%", b"%STATUS%"))),
     "built again"),
    ("a Unix prompt in the Windows manual", ZIP,
     lambda p: edit_zip(p, lambda e: file_data(e, "/nettell.txt", lambda d: d.replace(b"C:\\> ", b"$ "))),
     "built again"),
    ("an extra file in the ZIP", ZIP, lambda p: edit_zip(p, zip_extra), "built again"),
    ("the ZIP without its licence", ZIP,
     lambda p: edit_zip(p, lambda e: [x for x in e if not x[0].filename.endswith("LICENSE.txt")]), "built again"),
    ("no version in the Windows version resource", ZIP,
     lambda p: edit_zip(p, lambda e: file_data(e, "/nettell.exe", same_length(VERSION_UTF16,
                                                                              NINES.encode("utf-16-le")))),
     "built again"),
    ("no version in the Windows manual", ZIP,
     lambda p: edit_zip(p, lambda e: file_data(e, "/nettell.txt", same_length(
         b"nettell %s for Windows" % VERSION.encode(), b"nettell %s for Windows" % NINES.encode()))),
     "built again"),
    ("a link in the Debian package's doc folder", DEB, lambda p: edit_deb(p, deb_symlink), "built again"),
    ("an extra file in the Debian package", DEB, lambda p: edit_deb(p, deb_extra), "built again"),
    ("the Debian package without its copyright file", DEB, lambda p: edit_deb(p, deb_without_copyright),
     "built again"),
    ("the wrong Debian architecture", DEB, lambda p: edit_deb(p, deb_architecture), "built again"),
    ("a Debian package cut short", DEB, truncate, "built again"),
    ("an RPM cut short", RPM, truncate, "built again"),
    ("the static program set-uid, mode 4777, owned by uid 1000", STATIC,
     lambda p: edit_tar(p, static_with_mode(0o4777, 1000)), "built again"),
    ("the static program owned by uid 1000", STATIC, lambda p: edit_tar(p, static_with_mode(0o755, 1000)),
     "built again"),
    ("the static program writable by all", STATIC, lambda p: edit_tar(p, static_with_mode(0o777, 0)),
     "built again"),
    ("a dynamic program in the static archive", STATIC, lambda p: edit_tar(p, dynamic_program),
     "built again"),
    ("an extra file in the static archive", STATIC, lambda p: edit_tar(p, lambda e, h: tar_extra(e, h, "extra")),
     "built again"),
    ("the static archive without its licence", STATIC, lambda p: edit_tar(p, lambda e, h: tar_without(e, "/LICENSE")),
     "built again"),
    ("no version in the static manual", STATIC,
     lambda p: edit_tar(p, lambda e, h: file_data(e, "nettell.1.gz", manual_without_version)),
     "built again"),
    ("no version in /?", STATIC,
     lambda p: edit_tar(p, lambda e, h: file_data(e, "/bin/nettell", same_length(
         b"nettell %s sockets" % VERSION.encode(), b"nettell %s sockets" % NINES.encode()))),
     "built again"),
    ("a source archive of CMakeLists.txt and the documentation alone", SOURCES,
     lambda p: edit_tar(p, sources_cut_short), "not the bytes that git archive"),
    ("an extra file in the source archive", SOURCES,
     lambda p: edit_tar(p, lambda e, h: tar_extra(e, h, "extra.txt")), "not the bytes that git archive"),
    ("a source archive that names no commit", SOURCES, lambda p: edit_tar(p, sources_without_commit),
     "names no commit"),
    ("the arm64 program in the amd64 package", DEB,
     lambda p: edit_deb(p, deb_program(lambda d: package_program(DEB_ARM64))), "built again"),
    ("the Debian package's program in the Windows ZIP", ZIP,
     lambda p: edit_zip(p, lambda e: file_data(e, "/nettell.exe", lambda d: package_program(DEB))),
     "built again"),
    ("a dependency on a C library that does not exist yet", DEB, lambda p: edit_deb(p, deb_depends("libc6 (>= 9.99)")),
     "built again"),
    ("a dependency on a package that does not exist", DEB,
     lambda p: edit_deb(p, deb_depends("libc6 (>= 2.34), nettell-helper-that-does-not-exist")),
     "built again"),
    ("an arm64 package that asks an older C library than its program needs", DEB_ARM64,
     lambda p: edit_deb(p, deb_depends("libc6 (>= 2.17)")), "built again"),
    ("a program linked lazily", DEB, lambda p: edit_deb(p, deb_program(bound_lazily)), "built again"),
    ("a static program that is not position-independent", STATIC,
     lambda p: edit_tar(p, lambda e, h: file_data(e, "/bin/nettell", not_position_independent)),
     "built again"),
    ("a Windows program without DEP", ZIP,
     lambda p: edit_zip(p, lambda e: file_data(e, "/nettell.exe", without_nx)), "built again"),
    ("one byte of src/run/main.cc changed in the source archive", SOURCES,
     lambda p: edit_tar(p, lambda e, h: file_data(e, "/src/run/main.cc", one_byte_changed)),
     "not the bytes that git archive"),
    ("a source archive of another commit", SOURCES, lambda p: edit_tar(p, sources_of_another_commit),
     "not %s" % COMMIT[:12]),
    ("Python's bytecode in the source archive", SOURCES, lambda p: edit_tar(p, sources_with_bytecode),
     "not the bytes that git archive"),
    ("one file's time changed in the source archive", SOURCES,
     lambda p: edit_tar(p, readme_a_second_later),
     "not the bytes that git archive"),
    ("the source archive packed again by gzip -1", SOURCES, repacked_fast, "not the bytes that git archive"),
    # A program that answers otherwise: the rebuild shows it before it runs.
    ("a Debian program that prints another report", DEB,
     lambda p: edit_deb(p, deb_program(same_length(b" -> ", b" => "))), "built again"),
    ("a Windows program that prints another report", ZIP,
     lambda p: edit_zip(p, lambda e: file_data(e, "/nettell.exe", same_length(b" -> ", b" => "))),
     "built again"),
    # What no check of the file itself foresees: the rebuild sees it.
    ("an emptied bash completion in the Debian package", DEB,
     lambda p: edit_deb(p, deb_file("usr/share/bash-completion/completions/nettell", b"")), "built again"),
    ("an emptied bash completion in the static archive", STATIC,
     lambda p: edit_tar(p, lambda e, h: file_data(e, "/completions/nettell", lambda d: b"")), "built again"),
    ("a changed copyright file in the Debian package", DEB,
     lambda p: edit_deb(p, deb_text("usr/share/doc/nettell/copyright", b"the nettell authors", b"someone else")),
     "built again"),
    ("a changed licence in the static archive", STATIC,
     lambda p: edit_tar(p, lambda e, h: file_data(e, "/LICENSE", lambda d: d.replace(b"MIT", b"BSD"))),
     "built again"),
]


class DamagedReleases(unittest.TestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        # What diffoscope says of a package built again decides nothing (the
        # FAIL line and the status do) and takes a second or two: it speaks
        # for each package's first damage, a stand-in on PATH for the rest.
        cls.stand_in = tempfile.mkdtemp(prefix="nettell-stand-in-")
        with open(os.path.join(cls.stand_in, "diffoscope"), "w") as f:
            f.write("#!/bin/sh\necho 'a stand-in for diffoscope: the files differ'\n")
        os.chmod(os.path.join(cls.stand_in, "diffoscope"), 0o755)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.stand_in)

    def assertRefused(self, dist, name, said, *only, environment=None, key=None):
        result = subprocess.run([CHECKER, "--commit", COMMIT, "--rebuilt", REBUILT] + (["--key", key] if key else [])
                                + [dist] + list(only), capture_output=True, text=True, timeout=600, env=environment)
        lines = [line for line in result.stderr.splitlines() if line.startswith("check-release: FAIL: ")]
        self.assertEqual(1, result.returncode, result.stdout + result.stderr)
        self.assertEqual(1, len(lines), result.stderr)
        self.assertTrue(lines[0].startswith("check-release: FAIL: %s: " % name), lines[0])
        self.assertIn(said, lines[0])
        return result.stderr

    def test_each_damage_is_refused(self):
        described = set()
        stand_in = dict(os.environ, PATH=self.stand_in + os.pathsep + os.environ["PATH"])
        for what, name, damage, said in ROWS:
            with self.subTest(what), tempfile.TemporaryDirectory() as work:
                dist = os.path.join(work, "dist")
                shutil.copytree(GOOD, dist)
                damage(os.path.join(dist, name))
                files = sorted(n for n in os.listdir(dist) if n != "SHA256SUMS")
                with open(os.path.join(dist, "SHA256SUMS"), "w") as sums:
                    subprocess.run(["sha256sum", "--"] + files, cwd=dist, stdout=sums, check=True)
                told = self.assertRefused(dist, name, said, name,
                                          environment=stand_in if name in described else None)
                if said == "built again" and name not in described:
                    # diffoscope's own report, which names the file.
                    self.assertIn("--- " + os.path.join(dist, name), told)
                    described.add(name)

    def test_sums_that_leave_a_file_out(self):
        with tempfile.TemporaryDirectory() as work:
            dist = os.path.join(work, "dist")
            shutil.copytree(GOOD, dist)
            with open(os.path.join(dist, "SHA256SUMS")) as f:
                lines = f.read().splitlines()
            with open(os.path.join(dist, "SHA256SUMS"), "w") as f:
                f.write("\n".join(line for line in lines if ZIP not in line) + "\n")
            self.assertRefused(dist, "SHA256SUMS", "not as sha256sum writes", ZIP)

    def test_sums_not_as_sha256sum_writes_them(self):
        def crlf(lines):
            return "".join(line + "\r\n" for line in lines)

        def unsorted(lines):
            return "".join(line + "\n" for line in reversed(lines))

        def no_last_lf(lines):
            return "\n".join(lines)

        for what, write, said in [("CR LF", crlf, "not as sha256sum writes"),
                                  ("unsorted", unsorted, "not as sha256sum writes"),
                                  ("no LF at the end", no_last_lf, "not as sha256sum writes")]:
            with self.subTest(what), tempfile.TemporaryDirectory() as work:
                dist = os.path.join(work, "dist")
                shutil.copytree(GOOD, dist)
                with open(os.path.join(dist, "SHA256SUMS")) as f:
                    lines = f.read().splitlines()
                with open(os.path.join(dist, "SHA256SUMS"), "w", newline="") as f:
                    f.write(write(lines))
                self.assertRefused(dist, "SHA256SUMS", said, ZIP)

    def test_the_signed_release(self):
        # Proved with its key (the packages rebuilt are taken from REBUILT),
        # refused with another, and without one.
        result = subprocess.run([CHECKER, "--commit", COMMIT, "--rebuilt", REBUILT, "--key", KEY, SIGNED],
                                capture_output=True, text=True, timeout=600)
        self.assertEqual(0, result.returncode, result.stdout + result.stderr)
        self.assertIn("the APT repository: its packages, signed", result.stdout)
        self.assertIn("the RPM repository: its packages, signed", result.stdout)
        with tempfile.TemporaryDirectory() as work:
            home = os.path.join(work, "gnupg")
            os.mkdir(home, 0o700)
            subprocess.run(["gpg", "--homedir", home, "--batch", "--quiet", "--passphrase", "", "--quick-gen-key",
                            "another <another@nettell.invalid>", "ed25519", "sign", "never"], check=True,
                           capture_output=True)
            other = os.path.join(work, "other.asc")
            with open(other, "wb") as f:
                f.write(subprocess.run(["gpg", "--homedir", home, "--armor", "--export"], check=True,
                                       capture_output=True).stdout)
            self.assertRefused(SIGNED, "KEYS", "holds the key", key=other)
        self.assertRefused(SIGNED, SIGNED, "it is signed: --key names the public key")

    def test_a_name_not_in_the_release(self):
        misspelt = DEB.replace(".deb", "deb")
        self.assertRefused(GOOD, misspelt, "no such file in a release", misspelt)


if __name__ == "__main__":
    unittest.main(verbosity=2)
