#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The package a build makes, checked in full where it is made: cpack makes
it in BUILD/packages (a release takes it from there, these very bytes), and
it must be the one file a row of platforms.txt ships, built for that row,
holding exactly what the install rules install (and those the files of its
kind, as docs/releasing.md lists them), each owned by root, mode
0755 (the program and folders) or 0644, no set-id bit, no link; its program
hardened, its manual naming the version; a Debian package's fields, with
Depends as dpkg-shlibdeps derives it from the program, and lintian with no
error or warning; a ZIP's version resource. Then its program runs, under
NETTELL_EMULATOR where that is set (not with NETTELL_READ_ONLY=1), and must
answer localhost as the built program does, and /? with the version.

    package_check.py BUILD

NETTELL_LIBC6_ROOT names the unpacked C library of the CPU whose data
gives a Debian package its dependencies, where it is not installed.
"""

import collections
import gzip
import io
import os
import re
import shutil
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
    check(not extra and not missing, "holds files %s that the install rules do not install, "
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


def check_program_file(path, row, static=None):
    """The program is built for the row's CPU, word size, byte order and
    ABI, is hardened, and static (True or False) as asked."""
    name, program = os.path.basename(path), executable.read(path)
    if row not in executable.rows_of(program, [row]):
        cpus = [r.cpu for r in executable.rows_of(program, platforms.rows())]
        raise Fault("%s is a %d-bit %s program, not a %d-bit %s one" % (
            name, program.bits, cpus[0] if cpus else hex(program.machine), row.bits, row.cpu))
    if static is not None:
        check(executable.is_static(program) == static, name + (
            " asks for a loader: not a static program" if static
            else " is static: not linked to the C library"))
    faults = executable.hardening_faults(program)
    check(not faults, "%s is not hardened: %s" % (name, "; ".join(faults)))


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


def lintian(deb):
    said = subprocess.run(["lintian", "--allow-root", "--fail-on", "error,warning", deb],
                          capture_output=True, text=True, timeout=600)
    check(said.returncode == 0, "lintian: %s" % (said.stdout + said.stderr).strip())


def manual_names(path, text):
    opened = gzip.open if path.endswith(".gz") else open
    with opened(path, "rb") as manual:
        check(text in manual.read(), "the manual does not name %r" % text)


def check_deb(path, row, version, expected, work):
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
    check_program_file(program, row, static=False)
    needs = shlibdeps(program, row.arch, os.environ.get("NETTELL_LIBC6_ROOT"))
    check(fields["Depends"] == needs, "Depends: %s, where dpkg-shlibdeps finds the program needs %s" % (
        fields["Depends"], needs))
    manual_names(os.path.join(work, "usr/share/man/man1/nettell.1.gz"), b"\n.Os nettell %s\n" % version.encode())
    lintian(path)
    return program


def rpm_query(path, form):
    return tool(["rpm", "-qp", "--qf", form, path]).decode()


def check_rpm(path, row, version, expected, work):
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
    check(fields == "nettell %s 1 %s" % (version, row.cpu), "fields %s" % fields)
    with open(path, "rb") as rpm, tarfile.open(fileobj=io.BytesIO(tool(["rpm2archive", "-"], stdin=rpm))) as tar:
        tar.extractall(work)
    program = os.path.join(work, "usr/bin/nettell")
    check_program_file(program, row, static=False)
    requires = {r for r in rpm_query(path, "[%{REQUIRES}\n]").split("\n") if r and not r.startswith("rpmlib(")}
    found = set(tool(["/usr/lib/rpm/elfdeps", "--requires"], input=program.encode() + b"\n").decode().split())
    check(requires == found, "Requires %s, where rpm's generator finds the program needs %s" % (
        sorted(requires), sorted(found)))
    # The oldest C library it runs on, as the README states it.
    oldest = max((tuple(map(int, v.split("."))) for v in re.findall(r"\(GLIBC_([0-9.]+)\)", " ".join(found))))
    with open(os.path.join(ROOT, "README.md")) as readme:
        stated = re.search(r"An RPM needs glibc ([0-9.]+) or later", readme.read())
    check(stated and stated.group(1) == ".".join(map(str, oldest)), "the program needs glibc %s, where the "
          "README says %s" % (".".join(map(str, oldest)), stated and stated.group(1)))
    manual_names(os.path.join(work, "usr/share/man/man1/nettell.1.gz"), b"\n.Os nettell %s\n" % version.encode())
    said = subprocess.run(["rpmlint", "-c", os.path.join(ROOT, "packaging", "rpmlint.toml"), path],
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
    check(known.startswith("nettell-%s-1." % version), "rpm -q says %r" % known)
    answers(os.path.join(root, "usr/bin/nettell"))
    files = rpm_query(path, "[%{FILENAMES}\n]").split()
    tool(rpm + ["-e", "nettell"])
    left = [f for f in files if os.path.lexists(root + f)]
    check(not left, "rpm -e left %s" % left)


def check_archive(path, row, version, expected, work):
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
        manual_names(os.path.join(work, expected[-1]), b"\n.Os nettell %s\n" % version.encode())
    check_program_file(os.path.join(work, program), row, static=True if row.libc == "musl" else None)
    return os.path.join(work, program)


# What a package of each kind holds, under its install prefix (/usr for a
# .deb, the top folder of an archive): the program first, the manual last.
CONTENTS = {
    "deb": ["bin/nettell", "share/bash-completion/completions/nettell", "share/doc/nettell/changelog.gz",
            "share/doc/nettell/copyright", "share/man/man1/nettell.1.gz"],
    "static": ["bin/nettell", "share/bash-completion/completions/nettell", "share/doc/nettell/LICENSE",
               "share/man/man1/nettell.1.gz"],
    "rpm": ["bin/nettell", "share/bash-completion/completions/nettell", "share/licenses/nettell/LICENSE",
            "share/man/man1/nettell.1.gz"],
    "zip": ["nettell.exe", "LICENSE.txt", "README.txt", "nettell.txt"],
}


def installed(build, work, kind):
    """The install rules install the kind's files and no other, the
    package's contents."""
    stage = os.path.join(work, "stage-" + kind)
    # A .deb's and an RPM's files of their own beside the program's.
    for component in ["Unspecified", kind] if kind in ("deb", "rpm") else [None]:
        tool(["cmake", "--install", build, "--prefix", "/", "--strip"] + (
            ["--component", component] if component else []), env=dict(os.environ, DESTDIR=stage))
    paths = sorted(os.path.relpath(os.path.join(folder, name), stage)
                   for folder, _, names in os.walk(stage) for name in names)
    check(paths == sorted(CONTENTS[kind]), "the install rules install %s, not %s" % (paths, CONTENTS[kind]))
    return CONTENTS[kind]


def package(build, work):
    """cpack's one package, in BUILD/packages; as root owns every file,
    under fakeroot for anyone else."""
    packages = os.path.join(build, "packages")
    shutil.rmtree(packages, ignore_errors=True)
    as_root = [] if os.getuid() == 0 else ["fakeroot"]
    tool(as_root + ["cpack", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", packages], cwd=work)
    return sorted(os.path.join(packages, n) for n in os.listdir(packages)
                  if os.path.isfile(os.path.join(packages, n)))


def row_of(name, version):
    """The row and kind of a package that cpack made: the row that ships
    it; for a build whose packages no release holds, its system's row that
    names it."""
    made = [(r, kind) for r in platforms.rows() for kind in platforms.FILES
            if platforms.package_names(r._replace(ships=[kind]), version) == [name]]
    system = {"deb": "glibc", "rpm": "glibc", "static": "musl", "zip": "windows"}
    found = [(r, kind) for r, kind in made if kind in r.ships] or [
        (r, kind) for r, kind in made if not r.ships and r.libc == system[kind]]
    check(found, "cpack made %s, which no row of platforms.txt names" % name)
    return found[0]


def main(build):
    build = os.path.abspath(build)
    version = platforms.version()
    emulator = os.environ.get("NETTELL_EMULATOR", "").split()
    with tempfile.TemporaryDirectory() as work:
        made = {os.path.basename(path): path for path in package(build, work)}
        kinds = {name: row_of(name, version) for name in made}
        rows = {row.name: row for row, _ in kinds.values()}
        check(len(rows) == 1, "cpack made %s, of more than one row" % sorted(made))
        row = rows.popitem()[1]
        check(not row.ships or sorted(made) == sorted(platforms.package_names(row, version)),
              "cpack made %s, where %s ships %s" % (sorted(made), row.name, row.ships))
        for name, path in sorted(made.items()):
            kind = kinds[name][1]
            paths = installed(build, work, kind)
            unpacked = os.path.join(work, "unpacked-" + kind)
            if kind in ("deb", "rpm"):
                check_debian_or_rpm = check_deb if kind == "deb" else check_rpm
                program = check_debian_or_rpm(path, row, version, ["usr/" + p for p in paths], unpacked)
            else:
                top = re.sub(r"\.(tar\.gz|zip)$", "", name)
                program = check_archive(path, row, version, [top + "/" + p for p in paths], unpacked)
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
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    try:
        main(sys.argv[1])
    except Fault as fault:
        sys.exit("FAIL: %s" % fault)
