#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The table of builds, platforms.txt, the kinds of package a release holds,
packaging/packages.txt, and what is made from them.

    scripts/platforms.py list [--shipped] COLUMN...   a line a row (that ships)
    scripts/platforms.py version [-]   the version CMakeLists.txt (or standard input) gives
    scripts/platforms.py write    writes CMakePresets.json and the tables in docs/
    scripts/platforms.py check    shows what is out of step, and exits 1
    scripts/platforms.py --help   this text

A table that breaks its rules ends any of them in one line, FILE:LINE: ...,
with status 1; a command it does not know, with status 2.
"""

import collections
import difflib
import json
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
COLUMNS = ["name", "cpu", "arch", "machine", "bits", "order", "abi", "libc", "os", "toolchain",
           "triplet", "flags", "runs", "ships", "seconds", "packages", "description"]
Platform = collections.namedtuple("Platform", COLUMNS)
# A kind of package (packaging/packages.txt): its word in the ships column,
# its file's name, what it is for, and the files it holds.
Kind = collections.namedtuple("Kind", "name file description contents")
KIND_WORDS = ["deb", "rpm", "static", "zip"]


# What each column may hold: a fixed set of words, or a pattern.
WORDS = {"bits": ["32", "64"], "order": ["little", "big"], "abi": ["-", "hard", "soft"],
         "libc": ["glibc", "musl", "windows", "macos"], "os": ["linux", "windows", "macos"],
         "ships": ["deb", "deb,rpm", "static", "zip", "none"]}
RUNNER = r"(native|wine|read|qemu-[a-z0-9_]+)"
PACKAGE = r"[a-z0-9][a-z0-9.+-]*(\?|:[a-z0-9]+)?"
# The CPUs whose programs of hard and of soft float share a number: 32-bit
# ARM (40) and MIPS (8).
FLOAT_ABI_MACHINES = (40, 8)
# A CPU's number in decimal, with no leading zero (int() reads none), or in hex.
PATTERNS = {"name": r"[a-z0-9][a-z0-9_-]*", "cpu": r"\w+", "arch": r"\w+",
            "machine": r"[1-9][0-9]*|0x[0-9a-fA-F]+", "toolchain": r"-|[a-z0-9-]+",
            "triplet": r"-|[a-z0-9_.-]+", "flags": r"-|-[a-zA-Z0-9_=.+-]+(,-[a-zA-Z0-9_=.+-]+)*",
            "runs": "%s(/%s)?" % (RUNNER, RUNNER),
            "seconds": r"[0-9]+", "packages": "%s(,%s)*" % (PACKAGE, PACKAGE), "description": r".+"}


def fault(fields):
    """What is wrong with a row's fields, as (column, what), or None."""
    if len(fields) != len(COLUMNS):
        return COLUMNS[len(fields)], "missing: the row has %d columns of %d" % (
            len(fields), len(COLUMNS))
    for column, value in zip(COLUMNS, fields):
        if column in WORDS and value not in WORDS[column]:
            return column, "%r is none of %s" % (value, ", ".join(WORDS[column]))
        if column in PATTERNS and not re.fullmatch(PATTERNS[column], value):
            return column, "%r is not of the form %s" % (value, PATTERNS[column])
    row = dict(zip(COLUMNS, fields))
    if row["toolchain"] != "-" and not os.path.isfile(
            os.path.join(ROOT, "cmake", row["toolchain"] + ".cmake")):
        return "toolchain", "no cmake/%s.cmake" % row["toolchain"]
    # ARM's and MIPS's two float ABIs share a CPU number: each of their rows
    # names its own.
    if (int(row["machine"], 0) in FLOAT_ABI_MACHINES) != (row["abi"] != "-"):
        return "abi", "hard or soft on ARM and MIPS (machines 40 and 8), else -"
    if "qemu-" in row["runs"] and row["triplet"] == "-":
        return "triplet", "none, where QEMU runs what a cross compiler builds"
    return None


def rows(path=os.path.join(ROOT, "platforms.txt")):
    """Every row, in the table's order; "-" is None. A row that breaks its
    columns' rules, or whose package would have another row's file name,
    ends the program, in one line that names it."""
    found, lines = [], {}
    with open(path) as table:
        for number, line in enumerate(table, 1):
            if line.strip() and not line.startswith("#"):
                fields = line.rstrip().split(None, len(COLUMNS) - 1)
                wrong = fault(fields)
                if not wrong and fields[0] in lines:
                    wrong = "name", "%r names an earlier row too" % fields[0]
                if wrong:
                    sys.exit("%s:%d: row %s, column %s: %s" % (path, number, fields[0], *wrong))
                row = {k: (None if v == "-" else v) for k, v in zip(COLUMNS, fields)}
                row.update(machine=int(row["machine"], 0), bits=int(row["bits"]),
                           seconds=int(row["seconds"]), packages=row["packages"].split(","),
                           flags=row["flags"].split(",") if row["flags"] else [],
                           ships=[] if row["ships"] == "none" else row["ships"].split(","))
                found.append(Platform(**row))
                lines[row["name"]] = number
    # Each file a release holds is one row's: two rows that made one name
    # would be one file in the release, and one row taken for the other.
    owners = {}
    for row in found:
        for name in package_names(row):
            if name in owners:
                sys.exit("%s:%d: row %s, column arch: its package %s is row %s's too" % (
                    path, lines[row.name], row.name, name, owners[name]))
            owners[name] = row.name
    return found


def kinds(path=os.path.join(ROOT, "packaging", "packages.txt")):
    """Each kind of package that packaging/packages.txt lists, {kind: Kind}
    in its order, the RPM's release, and the URL a release is served at. A
    line it does not know ends the program, in one line that names it."""
    found, release, download, kind = {}, None, None, None
    with open(path) as listing:
        for number, line in enumerate(listing, 1):
            words = line.split(None, 2)
            if not words or line.startswith("#"):
                continue
            if words[0] == "rpm-release" and len(words) == 2:
                release = words[1]
            elif words[0] == "download" and len(words) == 2 and re.fullmatch(r"\w+://\S+/", words[1]):
                download = words[1]
            elif line.startswith("    ") and kind and len(words) == 1:
                found[kind].contents.append(words[0])
            elif not line[0].isspace() and len(words) == 3 and words[0] in KIND_WORDS:
                kind = words[0]
                found[kind] = Kind(kind, words[1], words[2].strip(), [])
            else:
                sys.exit("%s:%d: neither a kind (%s), a file of one, rpm-release nor download URL/" % (
                    path, number, ", ".join(KIND_WORDS)))
    if release is None or download is None or sorted(found) != sorted(KIND_WORDS):
        sys.exit("%s: lists rpm-release, download and each kind (%s) once" % (path, ", ".join(KIND_WORDS)))
    return found, release, download


KINDS, RPM_RELEASE, DOWNLOAD = kinds()


def package_names(row, version="VERSION"):
    """The files a release holds of the row."""
    return [KINDS[kind].file.replace("VERSION", version).replace("RELEASE", RPM_RELEASE)
            .replace("ARCH", row.arch).replace("CPU", row.cpu) for kind in row.ships]


# What the builds of this machine's CPU made otherwise add to "base", which
# every preset inherits.
ONLY_BINARY = {"include": {"name": "^(binary|resolver)$"}}
PACKAGER = {"CMAKE_BUILD_TYPE": "None", "CMAKE_COMPILE_WARNING_AS_ERROR": None}
VARIANTS = {
    "plain-calls": {"cache": {"NETTELL_PLAIN_CALLS": "ON"},
                    "targets": ["nettell", "libc_answer", "sockets_posix_tests"],
                    "filter": {"include": {"name": "^(sockets|binary|resolver)$"}}},
    "packager-werror": {"cache": dict(PACKAGER, CMAKE_CXX_FLAGS=(
        "-Wall -Wextra -Werror -O2 -flto=auto -ffat-lto-objects -D_FORTIFY_SOURCE=3 "
        "-D_GLIBCXX_ASSERTIONS -fstack-protector-strong -fstack-clash-protection -fcf-protection"),
        CMAKE_EXE_LINKER_FLAGS="-flto=auto -Wl,-z,relro -Wl,-z,now"),
        "targets": ["nettell", "libc_answer"], "filter": ONLY_BINARY},
    "packager-debian": {"cache": PACKAGER, "targets": ["nettell", "libc_answer"],
                        "filter": ONLY_BINARY},
    "packager-musl": {"cache": dict(PACKAGER, CMAKE_CXX_COMPILER="g++", CMAKE_CXX_FLAGS=(
        "-O2 -specs=/usr/lib/x86_64-linux-musl/musl-gcc.specs -nostdinc++")),
        "targets": ["nettell", "libc_answer"], "filter": ONLY_BINARY},
    "clang": {"cache": {"CMAKE_CXX_COMPILER": "clang++"}},
    "sanitize": {"cache": {"CMAKE_BUILD_TYPE": "Debug", "NETTELL_SANITIZE": "ON"},
                 "environment": {"ASAN_OPTIONS": "detect_leaks=1:abort_on_error=1:halt_on_error=1",
                                 "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1"}},
    "fuzz": {"cache": {"CMAKE_CXX_COMPILER": "clang++", "NETTELL_FUZZ": "ON",
                       "BUILD_TESTING": "OFF", "CMAKE_COMPILE_WARNING_AS_ERROR": None}},
}


def presets(table):
    """CMakePresets.json's content."""
    # Ninja: a build with nothing to do costs it nothing, where make walks every target.
    configure = [{"name": "base", "hidden": True, "binaryDir": "${sourceDir}/build-${presetName}",
                  "generator": "Ninja",
                  "cacheVariables": {"CMAKE_BUILD_TYPE": "RelWithDebInfo",
                                     "CMAKE_COMPILE_WARNING_AS_ERROR": "ON",
                                     # cpack builds nothing first: build-packages builds
                                     # the program alone, ctest runs after the whole build
                                     "CMAKE_SKIP_INSTALL_ALL_DEPENDENCY": "ON"}}]
    build = []
    # What only a release's builds run (the label release) no preset runs.
    release_only = {"exclude": {"label": "^release$"}}
    test = [{"name": "base", "hidden": True, "output": {"outputOnFailure": True},
             "execution": {"noTestsAction": "error"}, "filter": release_only}]
    for row in table:
        variant = VARIANTS.get(row.name, {})
        preset = {"name": row.name, "inherits": "base", "displayName": row.description}
        if row.name == "default":
            preset["binaryDir"] = "${sourceDir}/build"
        if row.toolchain:
            preset["toolchainFile"] = "${sourceDir}/cmake/%s.cmake" % row.toolchain
        cache = dict(variant.get("cache", {}))
        if row.triplet:
            cache.update(NETTELL_TRIPLET=row.triplet, NETTELL_CPU=row.cpu, NETTELL_RUNS=row.runs)
        if row.flags:
            cache["NETTELL_CPU_FLAGS"] = " ".join(row.flags)
        if "rpm" in row.ships:
            cache["NETTELL_SHIPS"] = ";".join(row.ships)
        configure.append(dict(preset, cacheVariables=cache) if cache else preset)
        build.append({"name": row.name, "configurePreset": row.name})
        build[-1].update({k: variant[k] for k in ["targets"] if k in variant})
        test.append({"name": row.name, "inherits": "base", "configurePreset": row.name})
        test[-1].update({k: variant[k] for k in ["environment"] if k in variant})
        if "filter" in variant:
            test[-1]["filter"] = dict(release_only, **variant["filter"])
    return {"version": 6, "cmakeMinimumRequired": {"major": 3, "minor": 25, "patch": 0},
            "configurePresets": configure, "buildPresets": build, "testPresets": test}


def version(text=None):
    """The version CMakeLists.txt (or its TEXT) gives."""
    if text is None:
        with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
            text = f.read()
    found = re.search(r"^project\(nettell VERSION ([0-9.]+)", text, re.M)
    if not found:
        sys.exit("platforms.py: no version in CMakeLists.txt's project()")
    return found.group(1)


def building_table(table):
    lines = ["| build | CPU | C library | what runs its programs here | a release holds |",
             "|---|---|---|---|---|"]
    for row in table:
        lines.append("| %s | %s, %d-bit, %s-endian%s | %s | %s | %s |" % (
            row.name, row.cpu, row.bits, row.order, row.abi and ", %s float" % row.abi or "",
            row.libc, row.runs, ", ".join(package_names(row, version())) or "nothing"))
    return lines


def release_listing():
    """What a release holds, as docs/releasing.md shows it: each kind's file
    and the files in it, where it installs them or under its top folder."""
    lines = ["```text"]
    for kind in KINDS.values():
        name = kind.file.replace("RELEASE", RPM_RELEASE)
        lines.append("%s (%s)" % (name, kind.description))
        top = "/usr/" if kind.name in ("deb", "rpm") else re.sub(r"\.(tar\.gz|zip)$", "/", name)
        lines += ["    " + top + path for path in kind.contents]
    return lines + ["nettell-VERSION.tar.gz (the sources of the commit)",
                    "SHA256SUMS (sha256sum --check --strict SHA256SUMS checks the rest)", "```"]


# Each file with a block written from the tables: the line that opens it,
# and what it holds. The block ends at the line "<!-- end -->".
BLOCKS = {"docs/building.md": ("<!-- from platforms.txt: scripts/platforms.py write -->", building_table),
          "docs/releasing.md": ("<!-- from packaging/packages.txt: scripts/platforms.py write -->",
                                lambda table: release_listing())}


def generated(table):
    """{path from the root: the content it must have}."""
    written = {"CMakePresets.json": json.dumps(presets(table), indent=2) + "\n"}
    for path, (begin, lines) in BLOCKS.items():
        with open(os.path.join(ROOT, path)) as f:
            text = f.read()
        block = re.compile(re.escape(begin + "\n") + r".*?(?=^<!-- end -->$)", re.S | re.M)
        if len(block.findall(text)) != 1:
            sys.exit("%s: no single block that opens with %s and ends with <!-- end -->" % (path, begin))
        content = "".join(line + "\n" for line in lines(table))
        written[path] = block.sub(lambda m: begin + "\n" + content, text)
    return written


def main(argv):
    if argv[1:] in (["--help"], ["-h"]):
        print(__doc__.strip())
        return 0
    if argv[1:2] == ["list"]:
        shipped = argv[2:3] == ["--shipped"]
        columns = argv[2 + shipped:]
        if not columns or set(columns) - set(COLUMNS):
            sys.exit("platforms.py list: columns of %s" % " ".join(COLUMNS))
        for row in rows():
            if row.ships or not shipped:
                values = [getattr(row, column) for column in columns]
                print(" ".join(",".join(v) or ("none" if column == "ships" else "-") if isinstance(v, list)
                               else "-" if v is None else str(v) for column, v in zip(columns, values)))
        return 0
    if argv[1:2] == ["version"] and len(argv) <= 3 and argv[2:] in ([], ["-"]):
        print(version(sys.stdin.read() if argv[2:] == ["-"] else None))
        return 0
    if argv[1:] not in (["write"], ["check"]):
        said = " ".join(argv[1:]) or "given"
        print("platforms.py: no command %s (scripts/platforms.py --help)" % said, file=sys.stderr)
        return 2
    stale = []
    for path, content in generated(rows()).items():
        with open(os.path.join(ROOT, path)) as f:
            current = f.read()
        if current != content and argv[1] == "write":
            with open(os.path.join(ROOT, path), "w") as f:
                f.write(content)
        elif current != content:
            stale.append(path)
            sys.stdout.writelines(difflib.unified_diff(current.splitlines(True),
                                  content.splitlines(True), path, path + " from the tables"))
    if stale:
        print("out of step with platforms.txt and packaging/packages.txt (scripts/platforms.py write): %s"
              % ", ".join(stale))
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
