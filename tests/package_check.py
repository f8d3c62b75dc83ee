#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The packages a build made, checked in full where they are made: the
packages target makes them in BUILD/packages (a release takes them from
there, these very bytes; this check only reads them). They must be the
files a row of platforms.txt ships, built for that row, each holding
exactly what packaging/packages.txt lists for its kind, which the install
rules install, each owned by root, mode 0755 (the program and folders) or
0644, no set-id bit, no link; its program hardened as the build's configure
step found (hardening.txt), its manual naming the version; a Debian
package's fields, with Depends as dpkg-shlibdeps derives it from the
program, and lintian with no error or warning; an RPM's fields and
requirements as rpm derives them, and rpmlint (both linters on this
machine's CPU's packages, and on every one in a release's builds:
NETTELL_RELEASE=1); a ZIP's version resource.
Then its program runs, under NETTELL_EMULATOR where that is set (not with
NETTELL_READ_ONLY=1), and must answer localhost as the built program does,
and /? with the version. Prints a line a step; at the first fault, one
line "FAIL: ...", status 1.

    package_check.py BUILD
    package_check.py --help

NETTELL_LIBC6_ROOT names the unpacked C library of the CPU whose data
gives a Debian package its dependencies, where it is not installed.
"""

import collections
import gzip
import io
import os
import re
import stat
import subprocess
import sys
import tarfile
import tempfile
import zipfile

sys.dont_write_bytecode = True  # no cache of compiled modules beside the sources
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import executable  # noqa: E402
import platforms  # noqa: E402

LOCALHOST = re.compile(rb"\r\r\nlocalhost -> 127\.0\.0\.1 [^\n]*\(\d+ address(es)?\)\r\r\n")
STATUS = rb"[^\r\n]+\r\r\nStatus: [^\r\n]+\r\r\n"
POSIX_STATUS = rb"nettell %s sockets 1\.1 on the (GNU C Library|musl libc) [0-9.]+\r\r\nStatus: [^\r\n]+\r\r\n"
# How the README's Hardening section names each kind of package, in its
# list of what a release's packages lack.
KIND_PHRASES = {"deb": "every Debian package", "rpm": "every RPM", "static": "every static archive",
                "zip": "every ZIP"}


class Fault(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Fault(message)


def tool(command, **how):
    """A tool's output; its failure is a fault, with what it said."""
    result = subprocess.run(command, capture_output=True, timeout=600, **how)
    said = (result.stderr or result.stdout).decode(errors="replace").strip()[-400:]
    check(result.returncode == 0, "%s failed: %s" % (command[0], said))
    return result.stdout


# An archive's entry; owner None where the archive records none.
Member = collections.namedtuple("Member", "path kind mode owner")


def tar_members(tar, strip=""):
    return [Member(m.name[len(strip) if m.name.startswith(strip) else 0:].rstrip("/"),
                   "file" if m.isfile() else "dir" if m.isdir() else "link", m.mode,
                   (m.uid, m.gid, m.uname, m.gname)) for m in tar.getmembers()]


def zip_members(archive):
    return [Member(i.filename.rstrip("/"), "dir" if i.is_dir() else "link" if
                   i.external_attr >> 16 & 0o170000 == 0o120000 else "file",
                   i.external_attr >> 16 & 0o7777, None) for i in archive.infolist()]


def check_members(members, expected, program):
    """Exactly the expected files; folders only those that hold them; no
    link; the program and folders 0755, other files 0644; root the owner
    where one is recorded."""
    files = {m.path for m in members if m.kind == "file"}
    extra, missing = sorted(files - set(expected)), sorted(set(expected) - files)
    check(not extra and not missing, "holds files %s that packaging/packages.txt does not list, "
          "and lacks %s" % (extra, missing))
    parents = {"", "."}
    for path in expected:
        while path:
            path = os.path.dirname(path)
            parents.add(path)
    for m in members:
        check(m.kind != "link", "holds a link, %s" % m.path)
        check(m.kind != "dir" or m.path in parents, "holds a folder of no file, %s" % m.path)
        check(m.mode & 0o7000 == 0, "%s has a set-id or sticky bit: mode %o" % (m.path, m.mode))
        wanted = 0o755 if m.kind == "dir" or m.path == program else 0o644
        check(m.mode & 0o7777 == wanted, "%s has mode %o, not %o" % (m.path, m.mode & 0o7777, wanted))
        if m.owner is not None:
            uid, gid, uname, gname = m.owner
            check(uid == gid == 0 and uname in ("root", "") and gname in ("root", ""),
                  "%s is owned by %s:%s (%s:%s), not root" % (m.path, uid, gid, uname, gname))


def described(row):
    """A row's programs, in words: CPU, word size, byte order and float ABI."""
    return "%d-bit %s-endian %s%s" % (row.bits, row.order, row.cpu, row.abi and " (%s float)" % row.abi or "")


def check_program_file(path, row, static=None, hardening=None):
    """The program is built for the row's CPU, word size, byte order and
    ABI; static (True or False) as asked; and hardened as the configure step
    found (HARDENING, as executable.configured_hardening reads it; every
    feature its format shows, where None)."""
    name, program = os.path.basename(path), executable.read(path)
    if row not in executable.rows_of(program, [row]):
        rows = executable.rows_of(program, platforms.rows())
        check(False, "%s is a %s program, not a %s one" % (
            name, described(rows[0]) if rows else "%d-bit %s-endian CPU %#x" % (
                program.bits, program.order, program.machine), described(row)))
    if static is not None:
        check(executable.is_static(program) == static, name + (
            " asks for a loader: not a static program" if static
            else " is static: not linked to the C library"))
    on, off = executable.in_force(hardening) if hardening else (None, ())
    faults = executable.hardening_faults(program, on, off)
    check(not faults, "%s is not hardened: %s" % (name, "; ".join(faults)))
    if hardening:
        forgotten = executable.unaccounted(program, hardening)
        check(not forgotten, "%s: the configure step said nothing of %s" % (name, ", ".join(forgotten)))


def check_lacks_are_said(row, hardening, names, readme=os.path.join(ROOT, "README.md")):
    """What a shipped row's toolchain does not take, its package lacks: the
    README's Hardening section says so, on a line that names the feature and
    the package, every package of its kind, or every package of its kind
    built with its toolchain ("every static archive built with zig")."""
    with open(readme) as f:
        section = f.read().partition("\n## Hardening\n")[2].partition("\n## ")[0]
    for feature in hardening["not taken"]:
        for kind, name in zip(row.ships, names):
            phrases = r"%s|%s(?! built with)|%s built with %s" % (
                re.escape(name), re.escape(KIND_PHRASES[kind]), re.escape(KIND_PHRASES[kind]), row.toolchain)
            said = [line for line in section.splitlines() if feature in line and re.search(phrases, line)]
            check(said, "%s lacks %s (its toolchain does not take it), which the README's Hardening "
                  "section does not say" % (name, feature))


def check_program(command, version, posix, built=None):
    """The program answers for localhost (as the built one, where named,
    does), and /? says what it is."""
    def answer(*arguments):
        result = subprocess.run(command + list(arguments), capture_output=True, timeout=120)
        return result.stdout, result.returncode
    output, status = answer("localhost")
    check(status == 0 and LOCALHOST.fullmatch(output), "localhost gave %r, status %d" % (output, status))
    if built:
        wanted = subprocess.run(built + ["localhost"], capture_output=True, timeout=120).stdout
        check(output == wanted, "localhost gave %r, where the built program gives %r" % (output, wanted))
    output, status = answer("/?")
    wanted = POSIX_STATUS % re.escape(version.encode()) if posix else STATUS
    check(status == 0 and re.fullmatch(wanted, output), "/? gave %r, status %d" % (output, status))


def shlibdeps(program, arch, libc6_root):
    """What dpkg-shlibdeps finds the program needs, from the CPU's C
    library: installed, or unpacked where it cannot be."""
    with tempfile.TemporaryDirectory() as work:
        os.mkdir(os.path.join(work, "debian"))
        open(os.path.join(work, "debian", "control"), "w").close()
        command = ["dpkg-shlibdeps"]
        if libc6_root:
            # As a build for that CPU runs it, its multiarch folders searched.
            command = ["dpkg-architecture", "-a", arch, "-c", "dpkg-shlibdeps", "-S" + libc6_root]
        found = tool(command + ["-O", "-e", program], cwd=work).decode()
    match = re.search(r"^shlibs:Depends=(.*)$", found, re.M)
    return match.group(1).strip() if match else ""


def linted_here():
    """Whether to run lintian and rpmlint on this build's packages: those of
    this machine's CPU, whose programs run here as they are, in CI, and
    every one in a release's builds (NETTELL_RELEASE=1, which
    scripts/build-packages sets). What they check of a package does not
    change with its CPU, and each lintian run costs seconds."""
    return not os.environ.get("NETTELL_EMULATOR") or os.environ.get("NETTELL_RELEASE") == "1"


def lintian(deb):
    if not linted_here():
        return
    said = subprocess.run(["lintian", "--allow-root", "--fail-on", "error,warning", deb],
                          capture_output=True, text=True, timeout=600)
    check(said.returncode == 0, "lintian: %s" % (said.stdout + said.stderr).strip())


def manual_names(path, text):
    opened = gzip.open if path.endswith(".gz") else open
    with opened(path, "rb") as manual:
        check(text in manual.read(), "the manual does not name %r" % text.decode())


def unix_manual(version):
    """What a Unix manual's footer holds: the version."""
    return b"\n.Os nettell %s\n" % version.encode()


def check_deb(path, row, version, expected, work, hardening=None):
    """{member: mode} checks, then the control fields and dependencies."""
    with tarfile.open(fileobj=io.BytesIO(tool(["dpkg-deb", "--fsys-tarfile", path]))) as tar:
        check_members(tar_members(tar, "./"), expected, "usr/bin/nettell")
    fields = {f: tool(["dpkg-deb", "-f", path, f]).decode().strip() for f in
              ["Package", "Version", "Architecture", "Maintainer", "Description", "Section",
               "Depends", "Suggests", "Recommends"]}
    check((fields["Version"], fields["Architecture"]) == (version, row.arch), "control fields %s" % fields)
    check(all(fields[f] for f in ["Package", "Maintainer", "Description", "Section"]), "a field is empty: %s"
          % fields)
    # Suggested, not recommended: apt installs it fetching nothing more.
    check((fields["Suggests"], fields["Recommends"]) == ("bash-completion", ""),
          "Suggests %r, Recommends %r" % (fields["Suggests"], fields["Recommends"]))
    tool(["dpkg-deb", "-x", path, work])
    program = os.path.join(work, "usr/bin/nettell")
    check_program_file(program, row, False, hardening)
    needs = shlibdeps(program, row.arch, os.environ.get("NETTELL_LIBC6_ROOT"))
    check(fields["Depends"] == needs, "Depends: %s, where dpkg-shlibdeps finds the program needs %s" % (
        fields["Depends"], needs))
    manual_names(os.path.join(work, "usr/share/man/man1/nettell.1.gz"), unix_manual(version))
    lintian(path)
    return program


def rpm_query(path, form):
    return tool(["rpm", "-qp", "--qf", form, path]).decode()


def oldest_glibc(requires):
    """The newest glibc version of the program's requirements, GLIBC_2.34
    and the like: the oldest glibc it runs on."""
    versions = [tuple(map(int, v.split("."))) for v in re.findall(r"\(GLIBC_([0-9.]+)\)", " ".join(requires))]
    check(versions, "its program asks no versioned glibc symbol (no GLIBC_ requirement): %s"
          % " ".join(sorted(requires)))
    return ".".join(map(str, max(versions)))


def check_rpm(path, row, version, expected, work, hardening=None, readme=os.path.join(ROOT, "README.md")):
    """Its members, each flagged, then its fields and its requirements:
    those that rpm's own generator finds in the program, and no others."""
    members, flags = [], {}
    for line in rpm_query(path, "[%{FILENAMES}\t%{FILEMODES}\t%{FILEUSERNAME}\t%{FILEGROUPNAME}\t"
                                "%{FILEFLAGS:fflags}\n]").splitlines():
        name, mode, user, group, flags[name.lstrip("/")] = line.split("\t")
        mode = int(mode)
        kind = "dir" if stat.S_ISDIR(mode) else "link" if stat.S_ISLNK(mode) else "file"
        members.append(Member(name.lstrip("/"), kind, mode & 0o7777, (0, 0, user, group)))
    check_members(members, expected, "usr/bin/nettell")
    check("l" in flags["usr/share/licenses/nettell/LICENSE"], "the licence is not marked as one")
    fields = rpm_query(path, "%{NAME} %{VERSION} %{RELEASE} %{ARCH}")
    check(fields == "nettell %s %s %s" % (version, platforms.RPM_RELEASE, row.cpu), "fields %s" % fields)
    with open(path, "rb") as rpm, tarfile.open(fileobj=io.BytesIO(tool(["rpm2archive", "-"], stdin=rpm))) as tar:
        tar.extractall(work)
    program = os.path.join(work, "usr/bin/nettell")
    check_program_file(program, row, False, hardening)
    requires = {r for r in rpm_query(path, "[%{REQUIRES}\n]").split("\n") if r and not r.startswith("rpmlib(")}
    found = set(tool(["/usr/lib/rpm/elfdeps", "--requires"], input=program.encode() + b"\n").decode().split())
    check(requires == found, "Requires %s, where rpm's generator finds the program needs %s" % (
        sorted(requires), sorted(found)))
    # The oldest C library it runs on, as the README states it.
    oldest = oldest_glibc(found)
    with open(readme) as f:
        stated = re.search(r"An RPM needs glibc ([0-9.]+) or later", f.read())
    check(stated and stated.group(1) == oldest, "the program needs glibc %s, where the README says %s" % (
        oldest, stated and stated.group(1)))
    manual_names(os.path.join(work, "usr/share/man/man1/nettell.1.gz"), unix_manual(version))
    if linted_here():
        said = subprocess.run(["rpmlint", "-c", os.path.join(ROOT, "packaging", "rpmlint.toml"),
                               "-c", os.path.join(ROOT, "packaging", "rpmlint-unsigned.toml"), path],
                              capture_output=True, text=True, timeout=600)
        check(said.returncode == 0, "rpmlint: %s" % (said.stdout + said.stderr).strip())
    return program


def check_rpm_installs(path, version, work, answers):
    """Installed with rpm into a scratch root with a database of its own
    (rpm enters the root, as root or as root of a user namespace of its
    own), answers(program) holds of its program; removed, nothing of it is
    left."""
    root = os.path.join(work, "rpm-root")
    rpm = ([] if os.getuid() == 0 else ["unshare", "-r"]) + ["rpm", "--root", root, "--dbpath", "/var/lib/rpm"]
    tool(rpm + ["--initdb"])
    # The C library it needs is this machine's, which the scratch root's
    # database does not know; the CPU may be another.
    tool(rpm + ["-i", "--nodeps", "--ignorearch", path])
    known = tool(rpm + ["-q", "nettell"]).decode()
    check(known.startswith("nettell-%s-%s." % (version, platforms.RPM_RELEASE)), "rpm -q says %r" % known)
    answers(os.path.join(root, "usr/bin/nettell"))
    files = rpm_query(path, "[%{FILENAMES}\n]").split()
    tool(rpm + ["-e", "nettell"])
    left = [f for f in files if os.path.lexists(root + f)]
    check(not left, "rpm -e left %s" % left)


def check_archive(path, row, version, expected, work, hardening=None):
    program = expected[0]
    if path.endswith(".zip"):
        with zipfile.ZipFile(path) as archive:
            check_members(zip_members(archive), expected, program)
            archive.extractall(work)
        manual_names(os.path.join(work, expected[-1]), b"nettell %s for Windows" % version.encode())
        strings = executable.version_strings(os.path.join(work, program))
        for field in ["FileVersion", "ProductVersion"]:
            check(strings.get(field) == version, "no %s %s in the version resource: %s" % (
                field, version, strings))
    else:
        with tarfile.open(path) as tar:
            check_members(tar_members(tar), expected, program)
            tar.extractall(work)
        manual_names(os.path.join(work, expected[-1]), unix_manual(version))
    check_program_file(os.path.join(work, program), row, True if row.libc == "musl" else None, hardening)
    return os.path.join(work, program)


def installed(build, work, kind):
    """The files the install rules install for the kind, which must be
    those packaging/packages.txt lists for it; under the install prefix."""
    stage = os.path.join(work, "stage-" + kind)
    # A .deb's and an RPM's files of their own beside the program's.
    for component in ["Unspecified", kind] if kind in ("deb", "rpm") else [None]:
        tool(["cmake", "--install", build, "--prefix", "/", "--strip"] + (
            ["--component", component] if component else []), env=dict(os.environ, DESTDIR=stage))
    paths = sorted(os.path.relpath(os.path.join(folder, name), stage)
                   for folder, _, names in os.walk(stage) for name in names)
    listed = platforms.KINDS[kind].contents
    check(paths == sorted(listed), "the install rules install %s, where packaging/packages.txt lists %s"
          % (paths, listed))
    return listed


def made_packages(build):
    """The packages the packages target made, in BUILD/packages."""
    packages = os.path.join(build, "packages")
    names = sorted(os.listdir(packages)) if os.path.isdir(packages) else []
    check(names, "no package in %s: cmake --build %s --target packages makes them" % (packages, build))
    return {name: os.path.join(packages, name) for name in names}


def row_of(name, version):
    """The row and kind of a package that was made: the row that ships it;
    for a build whose packages no release holds, its system's row that
    names it."""
    made = [(r, kind) for r in platforms.rows() for kind in platforms.KINDS
            if platforms.package_names(r._replace(ships=[kind]), version) == [name]]
    system = {"deb": "glibc", "rpm": "glibc", "static": "musl", "zip": "windows"}
    found = [(r, kind) for r, kind in made if kind in r.ships] or [
        (r, kind) for r, kind in made if not r.ships and r.libc == system[kind]]
    check(found, "%s is no file that a row of platforms.txt names (the arch column names a row's "
          "files: Debian's CPU for a .deb, uname -m's for a static archive, mipsel for little-endian "
          "MIPS)" % name)
    return found[0]


def main(build):
    build = os.path.abspath(build)
    version = platforms.version()
    emulator = os.environ.get("NETTELL_EMULATOR", "").split()
    hardening = executable.configured_hardening(build)
    made = made_packages(build)
    kinds = {name: row_of(name, version) for name in made}
    rows = {row.name: row for row, _ in kinds.values()}
    check(len(rows) == 1, "%s are packages of more than one row: %s" % (sorted(made), sorted(rows)))
    row = rows.popitem()[1]
    names = platforms.package_names(row, version)
    check(not row.ships or sorted(made) == sorted(names), "the build made %s, where %s ships %s" % (
        sorted(made), row.name, names))
    if row.ships and hardening:
        check_lacks_are_said(row, hardening, names)
    with tempfile.TemporaryDirectory() as work:
        for name, path in sorted(made.items()):
            kind = kinds[name][1]
            paths = installed(build, work, kind)
            unpacked = os.path.join(work, "unpacked-" + kind)
            if kind in ("deb", "rpm"):
                check_debian_or_rpm = check_deb if kind == "deb" else check_rpm
                program = check_debian_or_rpm(path, row, version, ["usr/" + p for p in paths], unpacked,
                                              hardening)
            else:
                top = re.sub(r"\.(tar\.gz|zip)$", "", name)
                program = check_archive(path, row, version, [top + "/" + p for p in paths], unpacked,
                                        hardening)
            print("%s: its make-up as %s ships it" % (name, row.name))
            if os.environ.get("NETTELL_READ_ONLY") == "1":
                print("%s: its program not run: nothing here runs it" % name)
                continue
            built = os.path.join(build, os.path.basename(program))
            check_program(emulator + [program], version, row.os != "windows", emulator + [built])
            if kind == "rpm":
                check_rpm_installs(path, version, work, lambda installed: check_program(
                    emulator + [installed], version, True, emulator + [built]))
            print("%s: its program answers" % name)


if __name__ == "__main__":
    if sys.argv[1:] in (["--help"], ["-h"]):
        print(__doc__.strip())
        sys.exit(0)
    if len(sys.argv) != 2 or sys.argv[1].startswith("-"):
        print("package_check.py: one build folder (package_check.py --help)", file=sys.stderr)
        sys.exit(2)
    try:
        main(sys.argv[1])
    except Fault as fault:
        sys.exit("FAIL: %s" % fault)
