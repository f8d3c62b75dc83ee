#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The table of builds, platforms.txt, as Python reads it, and the files
written from it:

    scripts/platforms.py write    writes CMakePresets.json and the tables
                                  in docs/ and man/ from the table
    scripts/platforms.py check    says what is out of step, and exits 1

    import platforms; platforms.rows()   # one Platform a row
"""

import collections
import difflib
import json
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLE = os.path.join(ROOT, "platforms.txt")
COLUMNS = ["name", "cpu", "arch", "machine", "bits", "order", "libc", "os", "toolchain", "triplet", "runs",
           "ships", "seconds", "packages", "description"]
Platform = collections.namedtuple("Platform", COLUMNS)


def version():
    """The version, as CMakeLists.txt's project() gives it."""
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        return re.search(r"project\(nettell VERSION ([0-9.]+)", f.read()).group(1)


def rows(path=TABLE):
    """Every row, in the table's order."""
    found = []
    with open(path) as table:
        for line in table:
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.split(None, len(COLUMNS) - 1)
            if len(fields) != len(COLUMNS):
                raise ValueError("%s: a row of %d columns, not %d: %s" % (path, len(fields), len(COLUMNS), line))
            row = dict(zip(COLUMNS, fields))
            row["machine"] = int(row["machine"], 0)
            row["bits"], row["seconds"] = int(row["bits"]), int(row["seconds"])
            row["packages"] = row["packages"].split(",")
            row["description"] = row["description"].strip()
            found.append(Platform(**{k: (None if v == "-" else v) for k, v in row.items()}))
    return found


def package_name(row, version="VERSION"):
    """The file a release holds of the row, or None."""
    return {
        "deb": "nettell_%s_%s.deb" % (version, row.arch),
        "static": "nettell-%s-%s-static.tar.gz" % (version, row.arch),
        "zip": "nettell-%s-windows-%s.zip" % (version, row.arch),
    }.get(row.ships)


# What the builds of this machine's own CPU add to the usual settings.
BASE_CACHE = {"CMAKE_BUILD_TYPE": "RelWithDebInfo", "NETTELL_WERROR": "ON"}
ONLY_BINARY = {"include": {"name": "^(binary|resolver)$"}}
VARIANTS = {
    "default": {"cache": {"NETTELL_TESTS": "ON"}},
    "plain-calls": {"cache": {"NETTELL_PLAIN_CALLS": "ON"},
                    "targets": ["nettell", "libc_answer", "sockets_posix_tests"],
                    "filter": {"include": {"name": "^(sockets|binary|resolver)$"}}},
    "packager-werror": {"cache": {
        "CMAKE_BUILD_TYPE": "None", "NETTELL_WERROR": None,
        "CMAKE_CXX_FLAGS": "-Wall -Wextra -Werror -O2 -flto=auto -ffat-lto-objects -D_FORTIFY_SOURCE=3 "
                           "-D_GLIBCXX_ASSERTIONS -fstack-protector-strong -fstack-clash-protection -fcf-protection",
        "CMAKE_EXE_LINKER_FLAGS": "-flto=auto -Wl,-z,relro -Wl,-z,now"},
        "targets": ["nettell", "libc_answer"], "filter": ONLY_BINARY},
    "packager-debian": {"cache": {"CMAKE_BUILD_TYPE": "None", "NETTELL_WERROR": None},
                        "targets": ["nettell", "libc_answer"], "filter": ONLY_BINARY},
    "packager-musl": {"cache": {
        "CMAKE_BUILD_TYPE": "None", "NETTELL_WERROR": None, "CMAKE_CXX_COMPILER": "g++",
        "CMAKE_CXX_FLAGS": "-O2 -specs=/usr/lib/x86_64-linux-musl/musl-gcc.specs -nostdinc++"},
        "targets": ["nettell", "libc_answer"], "filter": ONLY_BINARY},
    "clang": {"cache": {"CMAKE_CXX_COMPILER": "clang++"}},
    "sanitize": {"cache": {"CMAKE_BUILD_TYPE": "Debug", "NETTELL_SANITIZE": "ON"},
                 "environment": {"ASAN_OPTIONS": "detect_leaks=1:abort_on_error=1:halt_on_error=1",
                                 "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1"}},
    "fuzz": {"cache": {"CMAKE_CXX_COMPILER": "clang++", "NETTELL_FUZZ": "ON", "NETTELL_TESTS": "OFF",
                       "NETTELL_WERROR": None}},
}


def build_folder(row):
    return "build" if row.name == "default" else "build-" + row.name


def presets(table):
    """CMakePresets.json's content."""
    configure, build, test = [], [], []
    for row in table:
        variant = VARIANTS.get(row.name, {})
        cache = dict(BASE_CACHE)
        if row.triplet:
            # The cross toolchain files take the compiler, the CPU and what
            # runs its programs from here.
            cache.update(NETTELL_TRIPLET=row.triplet, NETTELL_CPU=row.cpu, NETTELL_RUNS=row.runs)
        cache.update(variant.get("cache", {}))
        preset = {"name": row.name, "displayName": row.description, "binaryDir": "${sourceDir}/" + build_folder(row)}
        if row.toolchain:
            preset["toolchainFile"] = "${sourceDir}/cmake/%s.cmake" % row.toolchain
        preset["cacheVariables"] = {k: v for k, v in cache.items() if v is not None}
        configure.append(preset)
        build.append({"name": row.name, "configurePreset": row.name})
        if "targets" in variant:
            build[-1]["targets"] = variant["targets"]
        test.append({"name": row.name, "configurePreset": row.name, "output": {"outputOnFailure": True}})
        if "filter" in variant:
            test[-1]["filter"] = variant["filter"]
        if "environment" in variant:
            test[-1]["environment"] = variant["environment"]
        test[-1]["execution"] = {"noTestsAction": "error"}
    return {"version": 6, "cmakeMinimumRequired": {"major": 3, "minor": 25, "patch": 0},
            "configurePresets": configure, "buildPresets": build, "testPresets": test}


RUNS = {"native": "natively", "wine": "under Wine", "read": "not run: read as files"}


def runs_text(runs):
    """What the runs column says, in words."""
    def one(way):
        return "under QEMU (`%s-static`)" % way if way.startswith("qemu-") else RUNS[way]
    if "/" in runs:
        usual, refused = runs.split("/")
        return "%s; %s where the kernel refuses 32-bit programs" % (one(usual), one(refused))
    return one(runs)


def building_table(table):
    release = version()
    lines = ["| build | CPU | C library | its programs run here | a release holds | Debian packages it needs |",
             "|---|---|---|---|---|---|"]
    for row in table:
        shipped = package_name(row, release) or "nothing"
        packages = ", ".join("`%s`" % p.replace(":deb", " (its .deb, not installed)").rstrip("?")
                             for p in row.packages)
        lines.append("| %s | %s, %d-bit, %s-endian | %s | %s | %s | %s |" % (
            row.name, row.cpu, row.bits, row.order, row.libc, runs_text(row.runs), shipped, packages))
    return lines


def release_names(table, kind, text):
    names = [package_name(row) for row in table if row.ships == kind]
    return "%s (%s)" % (", ".join(names), text)


def libc_header(table):
    def presets_of(libc):
        return ", ".join(row.name for row in table if row.libc == libc)
    return ["| | glibc (%s) | musl (%s) | Windows Sockets (Wine 8.0, which asks glibc) |" % (
        presets_of("glibc"), presets_of("musl")), "|---|---|---|---|"]


def linux_cpus(table):
    arches = []
    for row in table:
        if row.os == "linux" and row.libc == "glibc" and row.cpu != "x86_64" and row.arch not in arches:
            arches.append(row.arch)
    return [".\\\" the CPUs of platforms.txt",
            "for %s and %s Linux as for x86-64, and for 64-bit, 32-bit and ARM64 Windows" % (
                ", ".join(arches[:-1]), arches[-1])]


def readme_list(table):
    def cpus(kind):
        arches = [row.arch for row in table if row.ships == kind]
        return ", ".join(arches[:-1]) + " or " + arches[-1] if len(arches) > 1 else arches[0]
    release = version()
    return ["- Debian or Ubuntu on %s: `nettell_%s_ARCH.deb`" % (cpus("deb"), release),
            "- any Linux on %s (as `uname -m` names it): `nettell-%s-CPU-static.tar.gz`" % (cpus("static"), release),
            "- Windows on %s: `nettell-%s-windows-CPU.zip`" % (cpus("zip"), release)]


def replace_block(text, begin, end, lines, path):
    """The text with the lines between the begin and end markers replaced."""
    pattern = re.compile(r"(%s\n)(.*?)(%s)" % (re.escape(begin), re.escape(end)), re.S)
    if len(pattern.findall(text)) != 1:
        raise ValueError("%s holds no single block between %r and %r" % (path, begin, end))
    return pattern.sub(lambda m: m.group(1) + "".join(line + "\n" for line in lines) + m.group(3), text)


def release_block(text, table, path):
    """The list of a release's files, each file name line written from the
    table, the paths inside as they are."""
    match = re.search(r"(<!-- release contents -->\n```text\n)(.*?)(```)", text, re.S)
    if not match:
        raise ValueError("%s holds no list of a release's files" % path)
    kinds = [(".deb", "deb"), ("-static.tar.gz", "static"), (".zip", "zip")]
    lines = []
    for line in match.group(2).splitlines():
        for suffix, kind in kinds:
            if not line.startswith(" ") and suffix in line.split(" (")[0]:
                line = release_names(table, kind, line.split(" (", 1)[1][:-1])
        lines.append(line)
    return text[: match.start(2)] + "".join(line + "\n" for line in lines) + text[match.end(2):]


def generated(table):
    """{path from the root: the content it must have}."""
    files = {"CMakePresets.json": json.dumps(presets(table), indent=2) + "\n"}
    markdown = ("<!-- from platforms.txt: scripts/platforms.py write -->", "<!-- end -->")
    for path, make in [("README.md", readme_list), ("docs/building.md", building_table),
                       ("docs/differences.md", libc_header)]:
        with open(os.path.join(ROOT, path)) as f:
            files[path] = replace_block(f.read(), markdown[0], markdown[1], make(table), path)
    with open(os.path.join(ROOT, "docs/releasing.md")) as f:
        files["docs/releasing.md"] = release_block(f.read(), table, "docs/releasing.md")
    with open(os.path.join(ROOT, "man/nettell.1")) as f:
        text = f.read()
    begin = ".\\\" the CPUs of platforms.txt\n"
    files["man/nettell.1"] = re.sub(re.escape(begin) + r".*\n", lambda m: "\n".join(linux_cpus(table)) + "\n",
                                    text, count=1)
    return files


def main(argv):
    if argv[1:] not in (["write"], ["check"]):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    stale = []
    for path, content in generated(rows()).items():
        with open(os.path.join(ROOT, path)) as f:
            current = f.read()
        if current == content:
            continue
        if argv[1] == "write":
            with open(os.path.join(ROOT, path), "w") as f:
                f.write(content)
        else:
            stale.append(path)
            sys.stdout.writelines(difflib.unified_diff(current.splitlines(True), content.splitlines(True),
                                                       path, path + " from platforms.txt"))
    if stale:
        print("out of step with platforms.txt (scripts/platforms.py write): %s" % ", ".join(stale))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
