#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The table of builds, platforms.txt, and what is written from it: every
generated file in step with the table, and every row one that the build can
take (its toolchain file there, its columns with values the readers know)."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no cache of compiled modules beside the sources
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import platforms  # noqa: E402

ROWS = platforms.rows()


class Table(unittest.TestCase):
    def test_generated_files_are_in_step(self):
        check = subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "platforms.py"), "check"],
                               capture_output=True, text=True)
        self.assertEqual(0, check.returncode, check.stdout + check.stderr)

    def test_each_row_is_one_the_build_takes(self):
        for row in ROWS:
            with self.subTest(row=row.name):
                # A shipped package's name gives its row back.
                for name in platforms.package_names(row):
                    self.assertEqual([row], [other for other in ROWS if name in platforms.package_names(other)])

    def test_a_bad_row_is_refused_in_one_line(self):
        good = "arm9 armv5tel armel 40 32 little soft glibc linux debian-cross arm-linux-gnueabi -march=armv5te " \
               "qemu-arm none 9 g++-arm-linux-gnueabi,libc6:armel An ARM build\n"
        columns = dict(zip(platforms.COLUMNS, good.split(None, len(platforms.COLUMNS) - 1)))
        # (what is changed, the column that must be named)
        cases = [({"bits": "48"}, "bits"), ({"order": "middle"}, "order"), ({"abi": "firm"}, "abi"),
                 ({"libc": "uclibc"}, "libc"), ({"os": "hurd"}, "os"), ({"ships": "rpm"}, "ships"), ({"ships": "static,rpm"}, "ships"),
                 ({"runs": "bochs"}, "runs"), ({"runs": "native/"}, "runs"),
                 ({"machine": "forty"}, "machine"), ({"machine": "040"}, "machine"), ({"seconds": "9s"}, "seconds"),
                 ({"packages": "g++,,qemu"}, "packages"), ({"toolchain": "nowhere"}, "toolchain"),
                 ({"abi": "-"}, "abi"), ({"machine": "62"}, "abi"), ({"triplet": "-"}, "triplet"),
                 ({"flags": "march=armv5te"}, "flags"), ({"flags": "-march=armv5te,"}, "flags"),
                 ({"name": "Arm9"}, "name")]
        work = tempfile.mkdtemp(prefix="nettell-platforms-")
        self.addCleanup(shutil.rmtree, work)
        path = os.path.join(work, "platforms.txt")
        with open(path, "w") as table:
            table.write("# a comment\n\n" + good)
        self.assertEqual("An ARM build", platforms.rows(path)[0].description)
        for changed, column in cases:
            with self.subTest(changed=changed):
                with open(path, "w") as table:
                    table.write("# a comment\n\n" + " ".join(dict(columns, **changed).values()))
                with self.assertRaises(SystemExit) as refused:
                    platforms.rows(path)
                self.assertRegex(str(refused.exception), r"^%s:3: row \S+, column %s: [^\n]+$" % (
                    re.escape(path), column))
        with open(path, "w") as table:
            table.write(good + good)
        with self.assertRaisesRegex(SystemExit, r":2: row arm9, column name: 'arm9' names an earlier"):
            platforms.rows(path)
        # Two rows whose packages would have one name: big-endian MIPS
        # named as uname names it, beside little-endian MIPS.
        mips = "mips mips mips 8 32 little hard musl linux musl-static mipsel-linux-gnu - qemu-mipsel static 9 " \
               "musl-dev:mipsel little-endian\n"
        with open(path, "w") as table:
            table.write(mips + mips.replace("mips ", "mipsbe ", 1).replace("little", "big"))
        with self.assertRaisesRegex(SystemExit, r"^%s:2: row mipsbe, column arch: its package "
                                    r"nettell-VERSION-mips-static.tar.gz is row mips's too$" % re.escape(path)):
            platforms.rows(path)

    def test_a_bad_listing_of_kinds_is_refused_in_one_line(self):
        with open(os.path.join(ROOT, "packaging", "packages.txt")) as f:
            good = f.read()
        work = tempfile.mkdtemp(prefix="nettell-platforms-")
        self.addCleanup(shutil.rmtree, work)
        path = os.path.join(work, "packages.txt")
        # (what is changed, what the refusal says)
        cases = [(lambda text: text, None),
                 (lambda text: text.replace("rpm-release 1\n", ""), "lists rpm-release, download and each kind"),
                 (lambda text: re.sub(r"download \S+", "download nettell.invalid", text), "neither a kind"),
                 (lambda text: text.replace("\nzip ", "\nwinzip "), ":%d: neither a kind" % (
                     good[:good.index("\nzip ")].count("\n") + 2)),
                 (lambda text: text + "  share/extra\n", "neither a kind")]
        for change, said in cases:
            with self.subTest(said=said):
                with open(path, "w") as f:
                    f.write(change(good))
                if said is None:
                    self.assertEqual(platforms.kinds(), platforms.kinds(path))
                    continue
                with self.assertRaises(SystemExit) as refused:
                    platforms.kinds(path)
                self.assertIn(said, str(refused.exception))
                self.assertNotIn("\n", str(refused.exception))

    def test_the_docs_example_row_is_a_new_row_the_table_takes(self):
        with open(os.path.join(ROOT, "docs", "building.md")) as f:
            example = re.search(r"is this row.*?\n\n    (\S[^\n]*\n)", f.read(), re.S).group(1)
        work = tempfile.mkdtemp(prefix="nettell-platforms-")
        self.addCleanup(shutil.rmtree, work)
        with open(os.path.join(work, "platforms.txt"), "w") as table:
            table.write(example)
        row, = platforms.rows(os.path.join(work, "platforms.txt"))
        self.assertNotIn(row.name, [r.name for r in ROWS])
        self.assertNotIn((row.machine, row.bits, row.order), [(r.machine, r.bits, r.order) for r in ROWS])

    def test_the_commands_refuse_a_short_row(self):
        """list and check, over a table one of whose rows lacks its last
        columns: one line on standard error, status 1, nothing else."""
        work = tempfile.mkdtemp(prefix="nettell-platforms-")
        self.addCleanup(shutil.rmtree, work)
        os.mkdir(os.path.join(work, "scripts"))
        shutil.copy(os.path.join(ROOT, "scripts", "platforms.py"), os.path.join(work, "scripts"))
        for folder in ["cmake", "packaging"]:
            os.symlink(os.path.join(ROOT, folder), os.path.join(work, folder))
        with open(os.path.join(ROOT, "platforms.txt")) as table:
            rows = table.read().splitlines(True)
        rows[-1] = " ".join(rows[-1].split()[:8]) + "\n"
        with open(os.path.join(work, "platforms.txt"), "w") as table:
            table.writelines(rows)
        said = subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "platforms.py"), "list", "name", "colour"],
                              capture_output=True, text=True)
        self.assertEqual((1, "", "platforms.py list: columns of %s\n" % " ".join(platforms.COLUMNS)),
                         (said.returncode, said.stdout, said.stderr))
        for command in [["list", "name"], ["check"]]:
            with self.subTest(command=command):
                said = subprocess.run([sys.executable, os.path.join(work, "scripts", "platforms.py")]
                                      + command, capture_output=True, text=True)
                self.assertEqual((1, ""), (said.returncode, said.stdout))
                self.assertRegex(said.stderr, r"^\S+/platforms.txt:%d: row %s, column os: missing: "
                                 r"the row has 8 columns of 17\n$" % (len(rows), ROWS[-1].name))

    def test_the_command_line(self):
        """--help; a command it does not know, and a block to write that a
        document lacks, each in one line."""
        command = [sys.executable, os.path.join(ROOT, "scripts", "platforms.py")]
        said = subprocess.run(command + ["--help"], capture_output=True, text=True)
        self.assertEqual((0, ""), (said.returncode, said.stderr))
        self.assertIn("platforms.py write", said.stdout)
        for arguments in [["lists"], [], ["version", "extra"]]:
            with self.subTest(arguments=arguments):
                said = subprocess.run(command + arguments, capture_output=True, text=True)
                self.assertEqual((2, ""), (said.returncode, said.stdout))
                self.assertRegex(said.stderr, r"^platforms.py: no command [^\n]*\(scripts/platforms.py --help\)\n$")
        work = tempfile.mkdtemp(prefix="nettell-platforms-")
        self.addCleanup(shutil.rmtree, work)
        for folder in ["cmake", "packaging", "scripts"]:
            os.symlink(os.path.join(ROOT, folder), os.path.join(work, folder))
        for path in ["platforms.txt", "CMakeLists.txt", "CMakePresets.json", "docs/building.md", "docs/releasing.md"]:
            os.makedirs(os.path.dirname(os.path.join(work, path)), exist_ok=True)
            shutil.copy(os.path.join(ROOT, path), os.path.join(work, path))
        # A table changed, whose presets are then out of step.
        with open(os.path.join(work, "platforms.txt"), "a") as f:
            f.write("extra x86_64 amd64 62 64 little - glibc linux - - - native none 1 g++ a row added\n")
        said = subprocess.run([sys.executable, os.path.join(work, "scripts", "platforms.py"), "check"],
                              capture_output=True, text=True, cwd=work)
        self.assertEqual(1, said.returncode, said.stdout + said.stderr)
        self.assertIn('+      "name": "extra",', said.stdout, said.stderr)
        self.assertRegex(said.stdout, r"\nout of step with [^\n]*: CMakePresets.json, docs/building.md\n$")
        with open(os.path.join(work, "docs", "releasing.md"), "w") as f:
            f.write("# Releasing nettell\n\nNo listing here.\n")
        said = subprocess.run([sys.executable, os.path.join(work, "scripts", "platforms.py"), "check"],
                              capture_output=True, text=True, cwd=work)
        self.assertEqual((1, ""), (said.returncode, said.stdout))
        self.assertRegex(said.stderr, r"^docs/releasing.md: no single block that opens with <!-- from "
                                      r"packaging/packages.txt: [^\n]*\n$")

    def test_the_version(self):
        self.assertEqual("1.2.3", platforms.version("cmake_minimum_required(VERSION 3.25)\n"
                                                    "project(nettell VERSION 1.2.3\n  LANGUAGES CXX)\n"))
        with self.assertRaisesRegex(SystemExit, r"^platforms.py: no version in CMakeLists.txt's project\(\)$"):
            platforms.version("project(nettell LANGUAGES CXX)\n")

    def test_the_scripts_read_the_rows_a_release_ships(self):
        listed = subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "platforms.py"), "list", "--shipped",
                                 "name", "packages"], capture_output=True, text=True, check=True).stdout
        self.assertEqual(["%s %s" % (row.name, ",".join(row.packages)) for row in ROWS if row.ships],
                         listed.splitlines())

    def test_a_row_changed_is_out_of_step(self):
        changed = [row._replace(description=row.description + " changed") if row is ROWS[-1] else row
                   for row in ROWS]
        written = platforms.generated(changed)
        with open(os.path.join(ROOT, "CMakePresets.json")) as presets:
            self.assertNotEqual(presets.read(), written["CMakePresets.json"])
        dropped = [row for row in ROWS if row.name != "s390x"]
        written = platforms.generated(dropped)
        for path in ["docs/building.md"]:
            with open(os.path.join(ROOT, path)) as current:
                self.assertNotEqual(current.read(), written[path], path)


if __name__ == "__main__":
    unittest.main(verbosity=2)
