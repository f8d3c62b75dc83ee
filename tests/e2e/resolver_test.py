#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The built nettell against the C library's real resolver.

Runs inside a private namespace (private_namespace.py) with hosts-file
fixtures and a scripted DNS server on 127.0.0.1 (dns_responder.py). Each
output is compared byte for byte; for DNS answers the expected bytes and
exit status come from the C library's own answer to the same question
(libc_answer), so nettell must report exactly the class the C library does.

Environment: NETTELL and LIBC_ANSWER name the two programs. Which C library
they run on, and what it answers, the suite learns from the answer program
itself; it is told nothing of what the build decided. NETTELL_EMULATOR
names what runs both programs when they are built for another CPU or system
(QEMU, Wine). For the Windows build, NETTELL_PLATFORM=windows, and ANSWER
names winsock_answer.exe, which gives Windows Sockets' own answers in place
of the C library's.
"""

import concurrent.futures
import contextlib
import fcntl
import glob
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True  # no cache of compiled modules beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import private_namespace  # noqa: E402
import brief_result  # noqa: E402
import dns_responder  # noqa: E402
from dns_responder import long_name  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import executable  # noqa: E402

NETTELL = os.environ.get("NETTELL", "")
# What runs the programs built for another system or CPU (Wine, QEMU), and a
# command that nettell alone runs under (valgrind), each split into words.
EMULATOR = os.environ.get("NETTELL_EMULATOR", "").split()
WRAPPER = os.environ.get("NETTELL_WRAPPER", "").split() + EMULATOR
LIBC_ANSWER = os.environ.get("LIBC_ANSWER", "")
WINDOWS = os.environ.get("NETTELL_PLATFORM") == "windows"
# A build whose every run is checked as it goes (valgrind, a sanitizer).
SLOW = bool(os.environ.get("NETTELL_WRAPPER") or os.environ.get("NETTELL_SLOW"))
# Where runs are slow, under QEMU or Wine, some sweeps take a sample: what
# a checker or another CPU could find in them (the word size, the byte
# order), a sample shows as well as the whole, which plain builds run.
SAMPLED = SLOW or bool(EMULATOR) or WINDOWS
# Each case writes to a pipe and again to a file, but where runs are slow
# or under QEMU, where a POSIX program takes the same paths to either on
# every CPU: to a pipe alone there, but for the tests that ask for both.
# Windows, whose console writes a file otherwise, writes both under Wine.
ONE_OUTPUT = SLOW or (bool(EMULATOR) and not WINDOWS)
# The program that gives the platform's own answers (run under EMULATOR).
ANSWER = os.environ.get("ANSWER") or LIBC_ANSWER


def identity(path):
    """What a program is built for, that tells musl's loaders apart: CPU
    number, word size, byte order and float ABI (tests/executable.py)."""
    program = executable.read(path)
    return program.machine, program.bits, program.order, program.abi


def musl_version(printed):
    """musl's version: a static musl's own, as the answer program printed
    it; else as the dynamic loader built for what nettell is (its CPU, word
    size, byte order and float ABI: mipsel's loader is no big-endian MIPS
    program's) prints it."""
    if printed:
        return printed
    wanted = identity(NETTELL)
    for loader in sorted(glob.glob("/usr/lib/*-linux-musl*/libc.so")):
        if identity(loader) == wanted:
            banner = subprocess.run(EMULATOR + [loader], capture_output=True, timeout=60).stderr
            return re.search(rb"Version ([0-9.]+)", banner).group(1).decode()
    raise AssertionError("no musl loader for %s" % (wanted,))


def learn_library():
    """The C library the programs run on, as the answer program tells it:
    ("glibc", version), ("musl", version), or (None, None) for Windows or a
    library these tests do not know."""
    if WINDOWS or not os.access(ANSWER, os.X_OK):
        return None, None
    result = subprocess.run(EMULATOR + [ANSWER, "library"], capture_output=True, check=True, timeout=60)
    fields = result.stdout.decode().split("\0")
    if fields[0].startswith("glibc "):
        return "glibc", fields[0].split()[1]
    if fields[0] == "No error information":
        return "musl", musl_version(fields[1])
    return None, None


LIBRARY, LIBRARY_VERSION = learn_library()
# musl's resolver answers differently from glibc's in ways the tests assert:
# no name service switch; at most 48 addresses, and before 1.2.4 no TCP when
# an answer is cut short, and a name without an IPv4 address not found
# rather than without data; every answer carries its official name again as
# its one alias; and an address without a name comes back as its own dotted
# text.
MUSL = LIBRARY == "musl"
# musl 1.2.4 (zig's), unlike 1.2.3 (Debian 12's), asks again over TCP for
# an answer cut short, and answers a name that has no IPv4 address, in DNS
# or in the hosts file, as without data, as glibc does.
MUSL_1_2_4 = MUSL and tuple(int(part) for part in LIBRARY_VERSION.split(".")) >= (1, 2, 4)
# Whether the resolver answers an address that has no name with the
# address's own dotted text (musl's does): then such an answer must read as
# not found. Learned in setUpModule, from the resolver's own answer.
NAMELESS_AS_DOTTED = False

LOCAL_NAME = "nettellhost"
WIDE = ["10.4.%d.%d" % (i // 200, i % 200) for i in range(600)]
ALIASES = ["alias-%d" % i for i in range(400)]

HOSTS = "\n".join(
    [
        "127.0.0.1 localhost",
        "10.0.0.9 " + LOCAL_NAME,
        "10.1.0.1 one.hosts.test",
        "10.1.0.2 two.hosts.test alias2a",
        "10.1.0.3 two.hosts.test",
        "10.1.0.4 many.hosts.test m1 m2 m3",
    ]
    + ["10.1.0.%d many.hosts.test" % i for i in range(5, 9)]
    + ["%s wide.hosts.test" % address for address in WIDE]
    + ["10.3.0.1 aliased.hosts.test " + " ".join(ALIASES)]
    + ["10.5.0.1 10.5.0.1 printer", "192.168.100.200 longest.hosts.test"]
    # Where the C libraries read the hosts file differently: case, an
    # address with leading zeros, an IPv4-mapped IPv6 address, a line
    # longer than 511 bytes, a name with only an IPv6 address, a name on
    # two lines.
    + ["10.6.0.1 web", "10.6.0.2 router.lab", "10.6.0.3 NAS", "10.6.0.4 nas", "010.0.0.5 oct",
       "::ffff:10.1.2.3 mapped", "10.7.0.1 longline.hosts.test " + " ".join("alias-%03d" % i for i in range(60)),
       "fd00::6 six.hosts.test", "10.8.0.1 twice.hosts.test", "10.8.0.2 twice.hosts.test"]
) + "\n"

FIXTURES = {
    "hosts": HOSTS,
    "host.conf": "multi on\n",
    "nsswitch.conf": "hosts: files dns\n",
    "resolv.conf": "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n",
}

USAGE = (
    b"usage: nettell [HostName | HostAddress | /v | /?]\r\r\n"
    b"  e.g.1 nettell fileserver\r\r\n"
    b"  e.g.2 nettell 123.45.678.90\r\r\n"
    b'Note: "/v" selects verbose output, detailing sockets calls and results.\r\r\n'
    b'      "/?" displays the sockets version number and state.\r\r\n'
)
VERBOSE_START = b"Verbose mode\r\r\nWSAStartup( 257, &SocketData ) returned 0 (success)\r\r\n"
VERBOSE_RELEASE = b"WSACleanup() returned 0 (success)\r\r\n"

# The resolver's failure classes, by Windows Sockets code: message and exit
# status. The C library's h_errno classes 1 to 4 are the codes 11001 to 11004.
FAILURES = {
    11001: (b"Host not found\r\n", 1),
    11002: (b"Non-Authoritative Host not found, or SERVERFAIL.\r\n", 2),
    11003: (b"Nonrecoverable errors: FORMERR, REFUSED, NOTIMP.\r\n", 3),
    11004: (b"Valid name, no data record of requested type.\r\n", 1),
}


def as_bytes(text):
    return text if isinstance(text, bytes) else text.encode("latin-1")


def wire(text):
    """Text as standard output carries it: every line feed after a carriage return."""
    return as_bytes(text).replace(b"\n", b"\r\n")


def heading(target):
    return b"\r\r\n" + wire(target) + b" -> "


def forward_report(target, addresses):
    indent = b"\r\r\n    " + b" " * len(as_bytes(target))
    text = heading(target) + b"".join(
        (indent if i else b"") + as_bytes(address) + b" " for i, address in enumerate(addresses)
    )
    return text + b"(%d address%s)\r\r\n" % (len(addresses), b"es" if len(addresses) > 1 else b"")


def reverse_report(target, name, aliases):
    indent = b"\r\r\n" + b" " * len(as_bytes(target)) + b"    "
    text = heading(target) + (wire(name) + b" " if name is not None else b"")
    text += b"".join(indent + wire(alias) + b" " for alias in aliases)
    return text + b"(%d alias%s)\r\r\n" % (len(aliases), b"" if len(aliases) == 1 else b"es")


def musl_reverse(target, name):
    """musl's answer to a reverse lookup: the official name, and it again as
    the one alias, whatever aliases the hosts file lists."""
    return reverse_report(target, name, [name])


# A dotted text padded with zeros: a long report from any resolver, as the
# indent of each continuation line is as wide as the text.
PADDED = "0" * 5000 + "10.3.0.1"


# What Wine's own start.exe prints, with status 1, when it could not start a
# program at all; neither nettell nor the answer program prints it.
WINE_DID_NOT_START = b"Application could not be started"


def wine_did_not_start(result):
    """Whether Wine did not start the program: it failed with start.exe's
    words, or having written nothing at all, which neither nettell nor the
    answer program does when it runs (wine_retry.sh does the same for the
    other Windows tests)."""
    if not WINDOWS or result.returncode == 0:
        return False
    if result.returncode == 1 and result.stdout.startswith(WINE_DID_NOT_START):
        return True
    return not result.stdout and not result.stderr


def run_once(command, how):
    """subprocess.run; where the output goes to a file, the file is emptied
    first and what the run wrote there is the result's stdout."""
    output = how.get("stdout")
    if not hasattr(output, "seek"):
        return subprocess.run(command, **how)
    output.seek(0)
    output.truncate()
    result = subprocess.run(command, **how)
    output.seek(0)
    result.stdout = output.read()
    return result


def said_retry(words):
    """Says a retry on standard error, and counts it where NETTELL_RETRY_LOG
    names a file (scripts/test-all's count of programs run again)."""
    print(words, file=sys.stderr)
    if os.environ.get("NETTELL_RETRY_LOG"):
        with open(os.environ["NETTELL_RETRY_LOG"], "a") as log:
            print(words, file=log)


def run_program(command, **how):
    """subprocess.run, run again, at most twice, where Wine did not start the
    program: now and then, a few times in a thousand starts, Wine fails so
    with a program that it ran a moment before and runs a moment after. Each
    retry is said on standard error; so is the last run's standard error,
    where the caller did not take it, since telling needs it."""
    how.setdefault("timeout", 60)  # a run takes a fraction of a second; none hangs the suite
    passed_on = WINDOWS and "stderr" not in how and not how.get("capture_output")
    if passed_on:
        how = dict(how, stderr=subprocess.PIPE)
    result = run_once(command, how)
    for _ in range(2):
        if not wine_did_not_start(result):
            break
        said_retry("Wine did not start %s (status %d), saying: %r; running it again"
                   % (command, result.returncode, result.stderr))
        result = run_once(command, how)
    if passed_on:
        sys.stderr.buffer.write(result.stderr)
        sys.stderr.flush()
    return result


def platform_answer(*arguments):
    """The fields that the answer program prints for arguments."""
    result = run_program(EMULATOR + [ANSWER] + [as_bytes(a) for a in arguments], capture_output=True)
    assert result.returncode == 0, result
    return result.stdout.split(b"\0")[:-1]


def each_answer(kinds, fields):
    """The fields of each answer, in order, of a run asked questions of these kinds."""
    answers, at = [], 0
    for kind in kinds:
        if kind == "argument":
            length = 1
        elif fields[at] == b"failed":
            length = 3
        else:
            aliases = int(fields[at + 3])
            length = 5 + aliases + int(fields[at + 4 + aliases])
        answers.append(fields[at : at + length])
        at += length
    assert at == len(fields), (kinds, fields)
    return answers


# At most this many bytes of questions go to one run of the answer program:
# Windows takes a command line of 32,767 characters in all.
QUESTION_BYTES = 30000 if WINDOWS else 1000000


def platform_answers(questions):
    """The fields of the answer program's answer to each (kind, text)
    question, asked in as few runs as the command line allows: under QEMU
    or Wine each run is a program's start."""
    answers, batch, size = [], [], 0

    def ask():
        arguments = [as_bytes(word) for question in batch for word in question]
        answers.extend(each_answer([kind for kind, _ in batch], platform_answer(*arguments)))

    for kind, text in questions:
        length = len(kind) + len(as_bytes(text)) + 2
        if batch and size + length > QUESTION_BYTES:
            ask()
            batch, size = [], 0
        batch.append((kind, text))
        size += length
    if batch:
        ask()
    return answers


def libc_answers(questions):
    """What the platform answers each (kind, target) question: ("found",
    name or None, aliases, addresses) or ("failed", Windows Sockets code,
    detail)."""
    answers = []
    for fields in platform_answers(questions):
        if fields[0] == b"failed":
            code, detail = int(fields[1]), int(fields[2])
            if not WINDOWS:
                # h_errno 1 to 4 are the classes 11001 to 11004; errno is the detail.
                code = 11000 + code if 1 <= code <= 4 else -code
            answers.append(("failed", code, detail))
            continue
        has_name, name, count = fields[1] == b"1", fields[2], int(fields[3])
        aliases = fields[4 : 4 + count]
        addresses = fields[5 + count :]
        answers.append(("found", name if has_name else None, aliases, addresses))
    return answers


def libc_answer(kind, target):
    return libc_answers([(kind, target)])[0]


def as_received(targets):
    """The arguments as nettell receives them: Windows passes arguments
    through its ANSI code page and its command-line quoting."""
    if not WINDOWS:
        return [as_bytes(target) for target in targets]
    return [fields[0] for fields in platform_answers([("argument", target) for target in targets])]


def parse_dotted(text):
    """The four numbers of dotted text, read as nettell's own rules say:
    white space before a number, an optional sign, decimal digits, wrapped
    to 32 bits; missing numbers are 0."""
    text, at, numbers = as_bytes(text), 0, []
    while len(numbers) < 4:
        if numbers:
            if text[at : at + 1] != b".":
                break
            at += 1
        match = re.match(rb"[\t\n\v\f\r ]*([+-]?)([0-9]+)", text[at:])
        if not match:
            break
        value = int(match.group(2)) * (-1 if match.group(1) == b"-" else 1) % 2**32
        numbers.append(value - 2**32 if value >= 2**31 else value)
        at += match.end()
    return numbers + [0] * (4 - len(numbers))


def query_address(text):
    return ".".join(str(n & 0xFF) for n in parse_dotted(text))


def expected_from_libc(target):
    """The bytes and exit status nettell owes for target, from the platform's answer."""
    return expected_from_libc_each([target])[0]


def expected_from_libc_each(targets):
    """expected_from_libc of each target, the platform asked them all at once."""
    targets = as_received(targets)
    questions = [("name", target) if re.search(rb"[A-Za-z]", target) else ("address", query_address(target))
                 for target in targets]
    return [owed(target, kind == "address", answer)
            for target, (kind, _), answer in zip(targets, questions, libc_answers(questions))]


def owed(target, is_address, answer):
    """The bytes and exit status nettell owes for target, given the platform's answer."""
    if is_address and answer[0] == "found" and answer[1] == query_address(target).encode() and NAMELESS_AS_DOTTED:
        # A resolver that answers an address without a name with the dotted
        # text itself (musl's) has not found a name.
        answer = ("failed", 11001, 0)
    if answer[0] == "failed":
        if answer[1] not in FAILURES:
            raise AssertionError("the resolver failed without a class: %r" % (answer,))
        message, status = FAILURES[answer[1]]
        return heading(target) + message, status, answer
    if is_address:
        return reverse_report(target, answer[1], answer[2]), 0, answer
    return forward_report(target, answer[3]), 0, answer


def run_nettell(*arguments, to_file=False):
    """nettell's output and exit status, written to a pipe or to a file."""
    command = WRAPPER + [NETTELL] + [as_bytes(a) for a in arguments]
    if not to_file:
        result = run_program(command, stdout=subprocess.PIPE, timeout=60)
        return result.stdout, result.returncode
    with tempfile.TemporaryFile() as output:
        result = run_program(command, stdout=output, timeout=60)
        return result.stdout, result.returncode


def without_references(output):
    """The trace lines' record references, which differ from run to run,
    checked to be non-zero and replaced by N."""
    for reference in re.findall(rb"returned address (-?\d+)", output):
        assert int(reference) != 0, output
    return re.sub(rb"returned address -?\d+", b"returned address N", output)


def difference(expected, actual, room=160):
    """How actual differs from expected, in a few lines however long they
    are: both lengths, and the first line (up to its LF) that differs, with
    its bytes made visible, cut to room bytes around the first that
    differs."""
    wanted, got = expected.split(b"\n"), actual.split(b"\n")
    number = next(i for i in range(max(len(wanted), len(got)))
                  if i >= len(wanted) or i >= len(got) or wanted[i] != got[i])
    lines = [lines[number] if number < len(lines) else None for lines in (wanted, got)]
    at = next((i for i, (e, a) in enumerate(zip(*(line or b"" for line in lines))) if e != a),
              min(len(line or b"") for line in lines))
    start = max(0, at - room // 2)

    def shown(line):
        if line is None:
            return "(no such line)"
        return ("..." if start else "") + repr(line[start : start + room]) + ("..." if len(line) > start + room else "")

    return ("\nexpected %d bytes in %d lines, got %d bytes in %d lines; line %d differs at its byte %d:"
            "\n  expected %s\n  got      %s" % (len(expected), len(wanted), len(actual), len(got), number + 1, at,
                                                shown(lines[0]), shown(lines[1])))


class Bytes(unittest.TestCase):
    def assertBytes(self, expected, actual):
        if expected != actual:
            self.fail(difference(expected, actual))

    def assertRun(self, arguments, expected, status, outputs=None):
        # Written to a pipe and to a file, or to a pipe alone (ONE_OUTPUT).
        for to_file in outputs or ((False,) if ONE_OUTPUT else (False, True)):
            with self.subTest(arguments=arguments, to_file=to_file):
                output, code = run_nettell(*arguments, to_file=to_file)
                self.assertBytes(expected, without_references(output))
                self.assertEqual(status, code)


class HostsFile(Bytes):
    """Answers from the bound hosts file, compared with written-down bytes."""

    def test_forward_reports(self):
        cases = [
            ("one.hosts.test", b"\r\r\none.hosts.test -> 10.1.0.1 (1 address)\r\r\n"),
            (
                "two.hosts.test",
                b"\r\r\ntwo.hosts.test -> 10.1.0.2 \r\r\n"
                b"                  10.1.0.3 (2 addresses)\r\r\n",
            ),
            (
                "many.hosts.test",
                b"\r\r\nmany.hosts.test -> 10.1.0.4 \r\r\n"
                + b"".join(b"                   10.1.0.%d \r\r\n" % i for i in range(5, 8))
                + b"                   10.1.0.8 (5 addresses)\r\r\n",
            ),
        ]
        for name, expected in cases:
            self.assertRun([name], expected, 0)

    def test_reverse_reports(self):
        cases = [
            ("10.1.0.1", "one.hosts.test", b"\r\r\n10.1.0.1 -> one.hosts.test (0 aliases)\r\r\n"),
            ("10.1.0.2", "two.hosts.test",
             b"\r\r\n10.1.0.2 -> two.hosts.test \r\r\n            alias2a (1 alias)\r\r\n"),
            (
                "10.1.0.4",
                "many.hosts.test",
                b"\r\r\n10.1.0.4 -> many.hosts.test \r\r\n            m1 \r\r\n"
                b"            m2 \r\r\n            m3 (3 aliases)\r\r\n",
            ),
            ("010.1.0.0004", "many.hosts.test", b"\r\r\n010.1.0.0004 -> many.hosts.test \r\r\n"
             b"                m1 \r\r\n                m2 \r\r\n                m3 (3 aliases)\r\r\n"),
            # The longest dotted text there is.
            ("192.168.100.200", "longest.hosts.test",
             b"\r\r\n192.168.100.200 -> longest.hosts.test (0 aliases)\r\r\n"),
        ]
        for address, name, expected in cases:
            self.assertRun([address], musl_reverse(address, name) if MUSL else expected, 0)

    def test_local_machine(self):
        local = b"\r\r\n" + LOCAL_NAME.encode() + b" -> 10.0.0.9 (1 address)\r\r\n"
        if WINDOWS:
            # Windows Sockets answers for its own name with the machine's
            # interface addresses, where it has any beside loopback.
            self.assertEqual([LOCAL_NAME.encode()], platform_answer("hostname"))
            local = expected_from_libc(LOCAL_NAME)[0]
        self.assertRun([], USAGE + b"\r\nLocal name:" + local, 0)
        self.assertRun(
            ["/v"],
            VERBOSE_START
            + b'\r\nLocal name:gethostbyname( "nettellhost" ) returned address N'
            + local
            + VERBOSE_RELEASE,
            0,
        )

    def test_a_name_that_is_the_address_own_dotted_text(self):
        # A hosts line may name an address by its dotted text. Where the
        # resolver answers a nameless address that way too (musl), the two
        # cannot be told apart, and nettell says that no name was found.
        if NAMELESS_AS_DOTTED:
            self.assertRun(["10.5.0.1"], heading("10.5.0.1") + FAILURES[11001][0], 1)
        else:
            self.assertRun(["10.5.0.1"], b"\r\r\n10.5.0.1 -> 10.5.0.1 \r\r\n            printer (1 alias)\r\r\n", 0)

    def test_verbose_reverse(self):
        self.assertRun(
            ["-V", "10.1.0.1"],
            VERBOSE_START
            + b'gethostbyaddr( "10.1.0.1", 4, PF_INET ) returned address N'
            + (musl_reverse("10.1.0.1", "one.hosts.test") if MUSL
               else b"\r\r\n10.1.0.1 -> one.hosts.test (0 aliases)\r\r\n")
            + VERBOSE_RELEASE,
            0,
        )

    @unittest.skipIf(WINDOWS, "Windows Sockets describes itself: see test_status_is_the_platforms")
    def test_status_names_the_c_library(self):
        names = {"glibc": b"GNU C Library ", "musl": b"musl libc "}
        self.assertIn(LIBRARY, names, "a C library these tests do not know")
        library = names[LIBRARY] + LIBRARY_VERSION.encode()
        output, status = run_nettell("/?")
        self.assertEqual(0, status)
        self.assertRegex(output, rb"^nettell \S+ sockets 1\.1 on the " + re.escape(library)
                         + rb"\r\r\nStatus: [^\r\n]+\r\r\n$")

    @unittest.skipUnless(WINDOWS, "the POSIX build describes itself: see test_status_names_the_c_library")
    def test_status_is_the_platforms(self):
        description, status = platform_answer("status")
        self.assertRun(["/?"], description + b"\r\r\nStatus: " + status + b"\r\r\n", 0)

    def test_long_reports_to_a_file_and_a_pipe(self):
        # musl keeps 48 addresses and gives one alias; the padded dotted text
        # makes a long report on every resolver.
        aliases = ["aliased.hosts.test"] if MUSL else ALIASES
        reports = [
            ("wide.hosts.test", forward_report("wide.hosts.test", WIDE[:48] if MUSL else WIDE)),
            ("10.3.0.1", reverse_report("10.3.0.1", "aliased.hosts.test", aliases)),
            (PADDED, reverse_report(PADDED, "aliased.hosts.test", aliases)),
        ]
        for target, report in reports:
            if not MUSL or target == PADDED:
                self.assertGreater(len(report), 4096)
            self.assertRun([target], report, 0, outputs=(False, True))


@contextlib.contextmanager
def etc_file(name, text):
    """A file of /etc with text of its own for the duration, bound over the
    suite's."""
    with tempfile.NamedTemporaryFile("w", prefix="nettell-" + name + "-") as replacement:
        replacement.write(text)
        replacement.flush()
        subprocess.run(["mount", "--bind", replacement.name, "/etc/" + name], check=True)
        try:
            yield
        finally:
            subprocess.run(["umount", "/etc/" + name], check=True)


@unittest.skipIf(MUSL, "musl keeps at most 48 addresses and skips long hosts lines")
class LargeAnswers(Bytes):
    """Answers larger than the space nettell gives the C library's lookups."""

    def test_answers_beyond_a_quarter_mebibyte(self):
        # 25,000 addresses of one name, and one address with 15,000 aliases:
        # each answer needs more than 256 KiB.
        addresses = ["10.%d.%d.%d" % (8 + i // 62500, i // 250 % 250, i % 250 + 1) for i in range(25000)]
        aliases = ["alias-%010d.test" % i for i in range(15000)]
        text = "".join("%s huge.hosts.test\n" % address for address in addresses)
        text += "10.9.0.1 aliased.huge.test " + " ".join(aliases) + "\n"
        with etc_file("hosts", HOSTS + text):
            for target in ["huge.hosts.test", "10.9.0.1"]:
                expected, status, answer = expected_from_libc(target)
                self.assertEqual("found", answer[0])
                self.assertRun([target], expected, status)
            if not WINDOWS:
                self.assertEqual(len(aliases), len(libc_answer("address", "10.9.0.1")[2]))


class Dns(Bytes):
    """Answers from the scripted DNS server, compared with the C library's."""

    ZONE = "nettell.test"

    def assertLikeLibc(self, target, *options):
        expected, status, answer = expected_from_libc(target)
        self.assertRun(list(options) + [target], expected, status)
        return answer

    def assertEachLikeLibc(self, targets):
        """assertLikeLibc for each target, all asked at once (one at a time
        under Wine, which is slow to start): where the resolver waits out its
        timeout, as musl's does for some failures, the waits overlap. The
        library's answers, in order."""
        outputs = (False,) if ONE_OUTPUT else (False, True)

        def ask(target):
            return expected_from_libc(target), [run_nettell(target, to_file=f) for f in outputs]

        with concurrent.futures.ThreadPoolExecutor(1 if WINDOWS else len(targets)) as pool:
            asked = list(pool.map(ask, targets))
        for target, ((expected, status, _), runs) in zip(targets, asked):
            for to_file, (output, code) in zip(outputs, runs):
                with self.subTest(target=target, to_file=to_file):
                    self.assertBytes(expected, without_references(output))
                    self.assertEqual(status, code)
        return [answer for (_, _, answer), _ in asked]

    def test_a_records(self):
        aliases = [b"a.nettell.test"] if MUSL else []
        self.assertEqual(("found", b"a.nettell.test", aliases, [b"192.0.2.1"]),
                         self.assertLikeLibc("a.nettell.test"))
        self.assertEqual(
            [b"192.0.2.30", b"192.0.2.10", b"192.0.2.20"], self.assertLikeLibc("three.nettell.test")[3]
        )
        self.assertEqual([b"192.0.2.1"], self.assertLikeLibc("cname.nettell.test")[3])

    def test_asks_only_for_ipv4(self):
        RESPONDER.take_queries()
        run_nettell("a.nettell.test")
        self.assertEqual([("udp", "a.nettell.test", "A")], RESPONDER.take_queries())

    def test_failures_take_the_c_librarys_class(self):
        names = ["nodata", "nxdomain", "servfail", "refused", "formerr", "notimp"]
        *answers, ghost = self.assertEachLikeLibc([name + ".nettell.test" for name in names] + ["ghost"])
        classes = {}
        for name, answer in zip(names, answers):
            self.assertEqual("failed", answer[0], name)
            classes[name] = answer[1]
        self.assertEqual(11001 if MUSL and not MUSL_1_2_4 else 11004, classes["nodata"])
        self.assertEqual(11001, classes["nxdomain"])
        self.assertEqual(11002, classes["servfail"])
        self.assertEqual("failed", ghost[0])
        print("\nresolver classes: %s" % classes, file=sys.stderr)

    def test_reverse_answers(self):
        answers = self.assertEachLikeLibc(["192.0.2.1", "192.0.2.2", "192.0.2.3", "192.0.2.4", "192.0.2.6",
                                           "192.0.2.7", "192.0.2.9"])
        self.assertEqual(("found", b"a.nettell.test"), answers[0][:2])

    def test_an_ordinary_large_answer_asks_once(self):
        # 20 addresses, in one UDP answer. An answer that does not fit the
        # space given to the reentrant call is asked again by the plain call,
        # and each time the plain call's own space is short: the space given
        # holds any ordinary answer at once.
        # A short hosts file: the suite's long lines would make the space
        # grow before the server is asked.
        with etc_file("hosts", "127.0.0.1 localhost\n"):
            RESPONDER.take_queries()
            output, status = run_nettell("twenty.nettell.test")
            queries = RESPONDER.take_queries()
        self.assertEqual(0, status)
        self.assertEqual([("udp", "twenty.nettell.test", "A")], queries)

    def test_hundreds_of_addresses_over_tcp(self):
        RESPONDER.take_queries()
        answer = self.assertLikeLibc("hundreds.nettell.test")
        if MUSL and not MUSL_1_2_4:
            # musl 1.2.3 does not ask again over TCP for an answer cut short.
            self.assertEqual(("failed", 11001), answer[:2])
            self.assertNotIn(("tcp", "hundreds.nettell.test", "A"), RESPONDER.take_queries())
            return
        if MUSL:
            # musl 1.2.4 asks, and keeps no address of an answer that large.
            self.assertEqual(("failed", 11004), answer[:2])
            self.assertIn(("tcp", "hundreds.nettell.test", "A"), RESPONDER.take_queries())
            return
        self.assertEqual(300, len(answer[3]))
        self.assertIn(("tcp", "hundreds.nettell.test", "A"), RESPONDER.take_queries())

    def test_an_address_without_a_name_is_not_found(self):
        # In no hosts file, and the server has no name for it.
        if MUSL:
            self.assertEqual(("found", b"10.77.0.1"), libc_answer("address", "10.77.0.1")[:2])
        self.assertRun(["10.77.0.1"], heading("10.77.0.1") + FAILURES[11001][0], 1)

    @unittest.skipIf(WINDOWS, "Windows Sockets has no name service switch to configure")
    def test_name_service_switch(self):
        # With the hosts file alone named, glibc never asks the server; musl
        # has no name service switch and always does.
        with etc_file("nsswitch.conf", "hosts: files\n"):
            answer = self.assertLikeLibc("a.nettell.test")
        self.assertEqual("found" if MUSL else "failed", answer[0])

    def test_long_and_unusual_names(self):
        names = [
            long_name(253),
            long_name(254),
            long_name(300),
            b"sp ace.any.nettell.test",
            b"under_score.any.nettell.test",
            b"\xc3\xa9t\xc3\xa9.any.nettell.test",
            b"a\x01b.any.nettell.test",
            b"tab\there.any.nettell.test",
            b"new\nline.any.nettell.test",
            b"%s%n%d.any.nettell.test",
            b"-lead.any.nettell.test",
            b"..any.nettell.test",
            b"x" * 64 + b".any.nettell.test",
        ]
        for name, (expected, status, _) in zip(names, expected_from_libc_each(names)):
            with self.subTest(name=name):
                self.assertRun([name], expected, status)

    def test_silent_server_ends_after_the_resolvers_own_timeout(self):
        def timed(ask, target, **how):
            started = time.monotonic()
            return ask(target, **how), time.monotonic() - started

        # The C library and nettell wait side by side, each for its own
        # timeout (one after the other under Wine, which is slow to start):
        # a name, then an address, whose questions the server leaves
        # unanswered, nettell's output to a pipe and to a file.
        outputs = (False,) if ONE_OUTPUT else (False, True)
        for target in ["silent.nettell.test", "192.0.2.5"]:
            with self.subTest(target=target), \
                    concurrent.futures.ThreadPoolExecutor(1 if WINDOWS else 3) as pool:
                libc = pool.submit(timed, expected_from_libc, target)
                runs = [pool.submit(timed, run_nettell, target, to_file=f) for f in outputs]
                (expected, status, answer), libc_seconds = libc.result()
                if target.startswith("silent"):  # musl: an address not found
                    self.assertEqual(("failed", 11002), answer[:2])
                for run in runs:
                    (output, code), nettell_seconds = run.result()
                    self.assertBytes(expected, without_references(output))
                    self.assertEqual(status, code)
                    # nettell waits as long as the resolver does, and no longer.
                    if not WRAPPER:
                        self.assertLess(nettell_seconds, libc_seconds + 1.0)


def hosts_reads_and_questions(*arguments):
    """How often nettell opened the hosts file for arguments, and the
    questions the DNS server was asked meanwhile, in order."""
    with tempfile.NamedTemporaryFile() as trace:
        RESPONDER.take_queries()
        subprocess.run(["strace", "-f", "-qq", "-e", "trace=open,openat", "-e", "signal=none", "-o", trace.name]
                       + EMULATOR + [NETTELL] + [as_bytes(a) for a in arguments],
                       stdout=subprocess.DEVNULL, timeout=120)
        opened = [line for line in trace.read().splitlines() if b'"/etc/hosts"' in line and b"= -1" not in line]
        return len(opened), RESPONDER.take_queries()


class ResolverRules(Bytes):
    """Where the C libraries' resolvers answer differently, each build's own
    library's answer: glibc's, musl's, and Windows Sockets' under Wine
    (which asks glibc). Each row: what differs, how the scene is set (a
    host.conf of its own, or none), the target, and for each library the
    bytes and exit status nettell owes ("musl 1.2.4" where that version's
    differ from 1.2.3's)."""

    def found(target, *addresses):
        return (forward_report(target, list(addresses)), 0)

    def not_found(target):
        return (heading(target) + FAILURES[11001][0], 1)

    def failed(target, code):
        return (heading(target) + FAILURES[code][0], FAILURES[code][1])

    ROWS = [
        # glibc compares hosts-file names without case; musl byte for byte.
        ("case", None, "WEB", {"glibc": found("WEB", "10.6.0.1"), "musl": not_found("WEB")}),
        ("case", None, "Router.Lab", {"glibc": found("Router.Lab", "10.6.0.2"), "musl": not_found("Router.Lab")}),
        ("case", None, "NAS", {"glibc": found("NAS", "10.6.0.3", "10.6.0.4"), "musl": found("NAS", "10.6.0.3")}),
        ("case", None, "nas", {"glibc": found("nas", "10.6.0.3", "10.6.0.4"), "musl": found("nas", "10.6.0.4")}),
        # A name with an IPv6 address alone in the hosts file: not found by
        # either (a name with no IPv4 address in DNS reads otherwise); by
        # musl 1.2.4, without data.
        ("IPv6 alone", None, "six.hosts.test", {"glibc": not_found("six.hosts.test"),
                                                 "musl": not_found("six.hosts.test"),
                                                 "musl 1.2.4": failed("six.hosts.test", 11004)}),
        # musl reads 010 as octal and 0x7f as hexadecimal, where glibc skips
        # the hosts line and asks DNS for the name.
        ("leading zeros", None, "oct", {"glibc": not_found("oct"), "musl": found("oct", "8.0.0.5")}),
        ("hexadecimal", None, "0x7f.1", {"glibc": not_found("0x7f.1"), "musl": found("0x7f.1", "127.0.0.1")}),
        # glibc gives an IPv4-mapped IPv6 line as its IPv4 address; musl
        # skips it (1.2.4: the name is without data).
        ("IPv4-mapped", None, "mapped", {"glibc": found("mapped", "10.1.2.3"), "musl": not_found("mapped"),
                                         "musl 1.2.4": failed("mapped", 11004)}),
        # musl reads 511 bytes of a line at most: later aliases are lost.
        ("long line", None, "alias-040", {"glibc": found("alias-040", "10.7.0.1"),
                                          "musl": found("alias-040", "10.7.0.1")}),
        ("long line", None, "alias-059", {"glibc": found("alias-059", "10.7.0.1"), "musl": not_found("alias-059")}),
        # musl has no host.conf: a name on two lines gives both.
        ("multi off", "multi off\n", "twice.hosts.test", {
            "glibc": found("twice.hosts.test", "10.8.0.1"),
            "musl": found("twice.hosts.test", "10.8.0.1", "10.8.0.2")}),
        ("multi on", "multi on\n", "twice.hosts.test", {
            "glibc": found("twice.hosts.test", "10.8.0.1", "10.8.0.2"),
            "musl": found("twice.hosts.test", "10.8.0.1", "10.8.0.2")}),
        # A reverse lookup whose question fails: musl answers with the
        # dotted text, which nettell reads as not found.
        ("PTR SERVFAIL", None, "192.0.2.7", {"glibc": failed("192.0.2.7", 11002), "musl": not_found("192.0.2.7")}),
        ("PTR REFUSED", None, "192.0.2.12", {"glibc": failed("192.0.2.12", 11002), "musl": not_found("192.0.2.12")}),
        ("PTR FORMERR", None, "192.0.2.13", {"glibc": failed("192.0.2.13", 11003), "musl": not_found("192.0.2.13")}),
    ]
    del found, not_found, failed

    def test_each_librarys_own_rule(self):
        library = "glibc" if WINDOWS else LIBRARY
        self.assertIn(library, ("glibc", "musl"), "a C library these tests do not know")
        # The rows that share a scene are asked at once (one at a time under
        # Wine): where the resolver waits out its timeout, the waits overlap.
        for host_conf in dict.fromkeys(row[1] for row in self.ROWS):
            rows = [row for row in self.ROWS if row[1] == host_conf]
            with etc_file("host.conf", host_conf) if host_conf else contextlib.nullcontext(), \
                    concurrent.futures.ThreadPoolExecutor(1 if WINDOWS else 2 * len(rows)) as pool:
                runs = [pool.submit(run_nettell, target) for _, _, target, _ in rows]
                libc = [pool.submit(expected_from_libc, target) for _, _, target, _ in rows]
                answers = [(run.result(), own.result()[:2]) for run, own in zip(runs, libc)]
            for (what, _, target, owed), ((output, code), own) in zip(rows, answers):
                with self.subTest(what=what, target=target):
                    expected, status = owed.get("musl 1.2.4" if MUSL_1_2_4 else library, owed[library])
                    self.assertBytes(expected, without_references(output))
                    self.assertEqual(status, code)
                    # And the library itself answers so: the rule is its own.
                    self.assertEqual((expected, status), own)


@unittest.skipIf(WINDOWS, "Windows Sockets reads the hosts file in its own way")
@unittest.skipIf(os.environ.get("NETTELL_WRAPPER"), "counted once, not under the wrapper")
class AskedOnce(unittest.TestCase):
    """However large the answer, one lookup reads the hosts file once and
    asks the server once (over UDP, and again over TCP when the answer came
    cut short). The plain calls start with a small space of their own and
    ask again, from the top, each time an answer does not fit: the space
    nettell gives the reentrant calls holds any ordinary answer at once."""

    maxDiff = None

    def assertAskedOnce(self, hosts, target, questions):
        with etc_file("hosts", hosts):
            reads, asked = hosts_reads_and_questions(target)
        self.assertEqual((1, questions), (reads, asked), target)

    def test_small_answers(self):
        short = "127.0.0.1 localhost\n10.1.0.1 one.hosts.test\n"
        self.assertAskedOnce(short, "one.hosts.test", [])
        self.assertAskedOnce(short, "10.1.0.1", [])
        self.assertAskedOnce(short, "a.nettell.test", [("udp", "a.nettell.test", "A")])
        self.assertAskedOnce(short, "twenty.nettell.test", [("udp", "twenty.nettell.test", "A")])

    @unittest.skipIf(os.environ.get("NETTELL_PLAIN_CALLS") == "1", "the plain calls ask again for a large answer")
    def test_large_answers(self):
        # 600 addresses and 400 aliases from the hosts file; 300 addresses
        # from the server, which glibc asks for again over TCP, and musl
        # does not (the answer is then not found); and 16,000 addresses,
        # more than half the space the reentrant calls are given.
        self.assertAskedOnce(HOSTS, "wide.hosts.test", [])
        self.assertAskedOnce(HOSTS, "10.3.0.1", [])
        hundreds = [("udp", "hundreds.nettell.test", "A")] + (
            [] if MUSL and not MUSL_1_2_4 else [("tcp", "hundreds.nettell.test", "A")])
        self.assertAskedOnce(HOSTS, "hundreds.nettell.test", hundreds)
        if not MUSL:  # musl keeps 48 addresses
            lines = "".join("10.%d.%d.%d many.test\n" % (20 + i // 62500, i // 250 % 250, i % 250 + 1)
                            for i in range(16000))
            self.assertAskedOnce(HOSTS + lines, "many.test", [])


class HostileInput(Bytes):
    """Arguments of any length and bytes: well-formed output, the right status."""

    def assertLikeLibc(self, *targets):
        """Each target's run against the platform's answer, asked of them all at once."""
        for target, (expected, status, _) in zip(targets, expected_from_libc_each(targets)):
            self.assertRun([target], expected, status)

    def test_argument_lengths(self):
        # Windows takes a command line of at most 32,767 characters in all.
        self.assertLikeLibc(*[b"a" * length for length in [0, 1, 255, 256, 32000 if WINDOWS else 100000]],
                            long_name(253))

    def test_every_byte_in_a_name(self):
        # Under a slow wrapper such as valgrind, or Wine, a sample of the bytes;
        # nettell run for two names at a time (one under Wine, which is slow
        # to start).
        outputs = (False,) if ONE_OUTPUT else (False, True)
        targets = [b"a" + bytes([value]) + b".any.nettell.test" for value in range(1, 256, 7 if SAMPLED else 1)]
        with concurrent.futures.ThreadPoolExecutor(1 if WINDOWS else 2) as pool:
            ran = list(pool.map(lambda target: [run_nettell(target, to_file=f) for f in outputs], targets))
        for target, (expected, status, _), runs in zip(targets, expected_from_libc_each(targets), ran):
            for to_file, (output, code) in zip(outputs, runs):
                with self.subTest(target=target, to_file=to_file):
                    self.assertBytes(expected, without_references(output))
                    self.assertEqual(status, code)

    def test_printf_directives(self):
        self.assertLikeLibc(b"%s%s%s%n%n%x%p.any.nettell.test", b"%99999999d%1$s", b"%%%")

    def test_thousands_of_arguments(self):
        report = b"\r\r\none.hosts.test -> 10.1.0.1 (1 address)\r\r\n"
        # As many as Windows' command line holds.
        extras, verbose = (2000, 3000) if WINDOWS else (5000, 3000)
        self.assertRun(["one.hosts.test"] + ["extra%d" % i for i in range(extras)], report, 0)
        self.assertRun(["/v"] * verbose + ["one.hosts.test"], VERBOSE_START
                       + b'gethostbyname( "one.hosts.test" ) returned address N' + report
                       + VERBOSE_RELEASE, 0)

    def test_dotted_text(self):
        self.assertEqual("10.1.0.1", query_address(" 10.\t1.+0.0001"))
        self.assertEqual("255.255.255.255", query_address("-1.-1.-1.-1"))
        self.assertEqual("0.0.0.1", query_address("4294967296.0.0.1"))
        self.assertLikeLibc(" 10.\t1.+0.0001", "-1.-1.-1.-1", "4294967296.0.0.1", "99999999999999999999999.1.0.1",
                            "10.1.0.1.99", "10 .1.0.1", "+-1.2.3.4", "10.1", "...", "\t", "-", "10.1.0.1\n",
                            "266.257.256.257")


@unittest.skipUnless(WINDOWS, "a batch file of the Windows README, run by cmd")
@unittest.skipIf(os.environ.get("NETTELL_WINE_UNDER_QEMU") == "1",
                 "Wine's loader under QEMU runs no program that another starts: the 64-bit build runs cmd's")
class WindowsReadme(unittest.TestCase):
    """The README of the Windows ZIP shows a batch file that tells each exit
    status apart; Wine's cmd runs it as written, for a host of each."""

    def test_the_batch_file_tells_each_status(self):
        with open(os.environ["WINDOWS_README"], "rb") as f:
            readme = f.read().decode()
        block = re.search(r"\r\n((    @echo off\r\n)(    [^\r\n]+\r\n)+)", readme)
        self.assertIsNotNone(block, "no batch file in the README")
        batch = block.group(1).replace("\r\n    ", "\r\n")[4:]
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "check.bat"), "w", newline="") as f:
                f.write(batch)
            os.symlink(NETTELL, os.path.join(folder, "nettell.exe"))
            for host, word in [("one.hosts.test", "found"), ("nxdomain.nettell.test", "not found"),
                               ("servfail.nettell.test", "try again later"), ("formerr.nettell.test", "failed")]:
                with self.subTest(host=host):
                    report = run_program(EMULATOR + [NETTELL, host], stdout=subprocess.PIPE, timeout=60).stdout
                    said = run_program(EMULATOR + ["cmd", "/c", "check.bat", host], cwd=folder,
                                       stdout=subprocess.PIPE, timeout=60).stdout
                    self.assertEqual(report + word.encode() + b"\r\n", said)


class FailedOutput(unittest.TestCase):
    """Output that cannot be written: no signal death, no hang, status 3
    for a run that would otherwise have succeeded."""

    def run_to(self, arguments, **how):
        return subprocess.run(WRAPPER + [NETTELL] + arguments, timeout=60, **how).returncode

    def test_closed_standard_output(self):
        close = lambda: os.close(1)  # noqa: E731
        for arguments, status in [(["wide.hosts.test"], 3), (["/?"], 3), ([], 3), (["nxdomain.nettell.test"], 1)]:
            with self.subTest(arguments=arguments):
                self.assertEqual(status, self.run_to(arguments, preexec_fn=close))

    def test_full_device(self):
        with open("/dev/full", "wb") as full:
            for arguments, status in [(["one.hosts.test"], 3), (["wide.hosts.test"], 3), (["/v", "10.3.0.1"], 3),
                                      (["servfail.nettell.test"], 2)]:
                with self.subTest(arguments=arguments):
                    self.assertEqual(status, self.run_to(arguments, stdout=full))

    def read_ten_and_close(self, arguments):
        """The first ten bytes that nettell writes to a pipe that its reader
        then closes, and its exit status."""
        reader, writer = os.pipe()
        fcntl.fcntl(writer, 1031, 4096)  # F_SETPIPE_SZ: the pipe fills at once
        process = subprocess.Popen(WRAPPER + [NETTELL] + arguments, stdout=writer)
        os.close(writer)
        first = os.read(reader, 10)
        os.close(reader)
        return first, process.wait(timeout=60)

    def test_reader_that_closes_early(self):
        # Each output must be longer than the pipe holds: musl's answers are
        # short but for the padded dotted text.
        for arguments in [[PADDED]] if MUSL else [["wide.hosts.test"], ["10.3.0.1"], [PADDED]]:
            with self.subTest(arguments=arguments):
                first, status = self.read_ten_and_close(arguments)
                for _ in range(2):  # where Wine did not start it, as run_program tells
                    if not (WINDOWS and status != 0 and
                            (not first or status == 1 and WINE_DID_NOT_START.startswith(first))):
                        break
                    said_retry("Wine did not start nettell (status %d); running it again" % status)
                    first, status = self.read_ten_and_close(arguments)
                self.assertEqual(10, len(first))
                self.assertEqual(3, status)


RESPONDER = None


def hide_the_c_librarys_debug_file():
    """valgrind reads the C library's separate debug file, 4 MB, on every
    run, a quarter of the run's time, to name the library's inner
    functions: here an empty file stands over it, in this namespace alone.
    A report still names nettell's functions and the library's exported
    ones; the loader's debug file, which valgrind needs, is left."""
    with open("/proc/self/maps") as maps:
        library = re.search(r"(/\S*/libc\.so\.6)$", maps.read(), re.M)
    if not library:
        return
    notes = subprocess.run(["readelf", "-n", library.group(1)], capture_output=True, text=True).stdout
    found = re.search(r"Build ID: ([0-9a-f]{2})([0-9a-f]+)", notes)
    debug = found and "/usr/lib/debug/.build-id/%s/%s.debug" % found.groups()
    if debug and os.path.isfile(debug):
        subprocess.run(["mount", "--bind", "/dev/null", debug], check=True)


def setUpModule():
    global RESPONDER, NAMELESS_AS_DOTTED

    directory = tempfile.mkdtemp(prefix="nettell-e2e-")
    private_namespace.install(directory, FIXTURES, LOCAL_NAME)
    if WRAPPER and os.path.basename(WRAPPER[0]) == "valgrind":
        hide_the_c_librarys_debug_file()
    RESPONDER = dns_responder.Responder()
    if not WINDOWS:
        # 10.77.0.1 is in no hosts file, and the server has no name for it.
        NAMELESS_AS_DOTTED = libc_answer("address", "10.77.0.1")[:2] == ("found", b"10.77.0.1")
    if WINDOWS:
        # Wine's server and its device services answer for the network
        # interfaces: they must run inside the namespace, where only loopback
        # is, and stay up for the whole suite.
        subprocess.run(["wineserver", "-k"], stderr=subprocess.DEVNULL, timeout=60)
        subprocess.run(["wineserver", "-w"], timeout=60)
        # The services that the first program starts outlive it: started
        # here, they hold no test's output pipe open, and what they say goes
        # to the prefix's log (WINE_LOG).
        with open(os.environ.get("WINE_LOG", os.devnull), "ab") as log:
            logged = dict(stdin=subprocess.DEVNULL, stdout=log, stderr=log, timeout=300)
            subprocess.run(["wineserver", "-p"], check=True, **logged)
            # The build's own wineboot: 32-bit Wine under QEMU runs no
            # program that starts others.
            wineboot = os.environ.get("WINEBOOT")
            subprocess.run([wineboot] if wineboot else EMULATOR + ["wineboot"], check=True, **logged)


def tearDownModule():
    RESPONDER.stop()
    if WINDOWS:
        subprocess.run(["wineserver", "-k"], timeout=60)


if __name__ == "__main__":
    if not (os.access(NETTELL, os.X_OK) and os.access(ANSWER, os.X_OK)):
        sys.exit("set NETTELL and LIBC_ANSWER (or ANSWER) to the built programs")
    private_namespace.reenter_inside()
    brief_result.main()
