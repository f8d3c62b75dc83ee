#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The README against the project: its first screen (50 lines) shows what
nettell prints and a line that installs each kind of package; every
release file it names is one a release holds; its repositories' lines name
the URL a signed release is served at; and its OpenWrt line names the
archive of each router's CPU, big- and little-endian MIPS told apart.
The lines that install run elsewhere: package_script, install,
repositories."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no cache of compiled modules beside the sources
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import platforms  # noqa: E402

with open(os.path.join(ROOT, "README.md")) as f:
    README = f.read()
VERSION = platforms.version()
RELEASED = {name for row in platforms.rows() for name in platforms.package_names(row, VERSION)}


def commands(text):
    """The command lines of a text's code blocks."""
    return [line[4:] for line in text.splitlines() if line.startswith("    ")]


class Readme(unittest.TestCase):
    def test_the_first_screen(self):
        screen = "\n".join(README.splitlines()[:50])
        self.assertIn("    mailhost -> 10.0.0.7\n                10.0.0.8 (2 addresses)", screen)
        lines = commands(screen)
        # (the kind of package, a line that installs it)
        wanted = [(".deb", r"apt install (nettell|\./nettell_\S+\.deb)"),
                  ("RPM", r"(dnf|zypper) install (nettell|\./nettell-\S+\.rpm)"),
                  ("static archive", r"tar -xzf nettell-\S+-static\.tar\.gz"),
                  ("Windows ZIP", r"nettell-\S+-windows-\S+\.zip")]
        for kind, pattern in wanted:
            with self.subTest(kind=kind):
                found = [line for line in lines if re.search(pattern, line)] or re.findall(pattern, screen)
                self.assertTrue(found, "no line in the first 50 installs the %s" % kind)

    def test_each_file_it_names_is_a_releases(self):
        named = set(re.findall(r"nettell[-_]%s[-_.][\w.-]*?(?:\.deb|\.rpm|\.tar\.gz|\.zip)" % re.escape(VERSION),
                               README)) - {"nettell-%s.tar.gz" % VERSION}
        self.assertTrue(named)
        self.assertEqual(set(), {name for name in named if not re.search(r"ARCH|CPU", name)} - RELEASED)

    def test_the_repositories_are_where_a_release_is_served(self):
        urls = set(re.findall(r"https?://\S+?/(?=KEYS|nettell\.repo| \./)", README))
        self.assertEqual({platforms.DOWNLOAD}, urls)

    def test_the_openwrt_line_names_each_routers_archive(self):
        line, = [line for line in commands(README) if "/etc/openwrt_release" in line]
        # OpenWrt's DISTRIB_ARCH of its targets, and the archive each runs.
        routers = [("mips_24kc", "mips"), ("mipsel_24kc", "mipsel"), ("mipsel_74kc", "mipsel"),
                   ("aarch64_cortex-a53", "aarch64"), ("arm_cortex-a7_neon-vfpv4", "armv7l"), ("x86_64", "x86_64")]
        with tempfile.TemporaryDirectory() as work:
            for arch, cpu in routers:
                with self.subTest(arch=arch):
                    release = os.path.join(work, "openwrt_release")
                    with open(release, "w") as f:
                        f.write("DISTRIB_ID='OpenWrt'\nDISTRIB_ARCH='%s'\n" % arch)
                    said = subprocess.run(["sh", "-c", line.replace("/etc/openwrt_release", release)],
                                          capture_output=True, text=True, check=True).stdout.strip()
                    self.assertEqual("nettell-%s-%s-static.tar.gz" % (VERSION, cpu), said)
                    self.assertIn(said, RELEASED)


if __name__ == "__main__":
    unittest.main(verbosity=2)
