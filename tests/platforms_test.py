#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The table of builds, platforms.txt, and what is written from it: every
generated file in step with the table, and every row one that the build can
take (its toolchain file there, its columns with values the readers know)."""

import os
import re
import subprocess
import sys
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
        names = [row.name for row in ROWS]
        self.assertEqual(len(names), len(set(names)), "a preset named twice")
        for row in ROWS:
            with self.subTest(row=row.name):
                if row.toolchain:
                    self.assertTrue(os.path.isfile(os.path.join(ROOT, "cmake", row.toolchain + ".cmake")))
                self.assertIn(row.bits, (32, 64))
                self.assertIn(row.order, ("little", "big"))
                # 32-bit ARM's two float ABIs share a CPU number: each ARM row names its own.
                self.assertEqual(row.machine == 40, row.abi in ("hard", "soft"), "abi %s" % row.abi)
                self.assertIn(row.os, ("linux", "windows", "macos"))
                self.assertIn(row.ships, ("deb", "static", "zip", "none"))
                self.assertRegex(row.runs, r"^(native|wine|read|qemu-[a-z0-9_]+)(/(read|qemu-[a-z0-9_]+))?$")
                if "qemu-" in row.runs:
                    self.assertTrue(row.triplet, "QEMU runs what a cross compiler builds")
                for package in row.packages:
                    self.assertRegex(package, r"^[a-z0-9][a-z0-9.+-]*(\?|:[a-z0-9]+(:deb)?)?$")
                # A shipped package's name gives its row back.
                if row.ships != "none":
                    shipped = [other for other in ROWS if other.ships != "none"
                               and platforms.package_name(other) == platforms.package_name(row)]
                    self.assertEqual([row], shipped)

    def test_the_scripts_read_the_rows_a_release_ships(self):
        listed = subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "platforms.py"), "list", "--shipped",
                                 "name", "packages"], capture_output=True, text=True, check=True).stdout
        self.assertEqual(["%s %s" % (row.name, ",".join(row.packages)) for row in ROWS if row.ships != "none"],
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
