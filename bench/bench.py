#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""nettell against `getent hosts`, side by side, on the same lookups.

Runs inside a private namespace with a hosts-file fixture and files-only
name service, or the scripted DNS server on 127.0.0.1 inside it, so no query
leaves it. For each lookup it measures each program: instructions executed
(valgrind --tool=callgrind, which follows only the client), the median wall
time over many runs (hyperfine, output through a pipe) and the peak resident
memory (/usr/bin/time). It prints a table for each figure, with each
program's ratio to getent, and nettell's own growth from 1,000 to 10,000
addresses and from 100 to 1,000 aliases.

Environment: NETTELL names the program to measure; NETTELL_STATIC, if set,
a second build measured beside it (the static build on musl); BENCH_RUNS
the number of timed runs (200).
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no cache of compiled modules beside the sources
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import private_namespace  # noqa: E402

NETTELL = os.environ.get("NETTELL", "")
GETENT = shutil.which("getent") or "/usr/bin/getent"
RUNS = int(os.environ.get("BENCH_RUNS", "200"))


def addresses(prefix, count):
    return ["%s.%d.%d" % (prefix, i // 250, i % 250 + 1) for i in range(count)]


# Each lookup has a hosts file of its own: the machine's usual loopback
# lines and the record looked up, so that each figure is that record's cost.
# getent asks for an IPv6 address first and only then for IPv4; localhost
# has its IPv6 line as on any machine, the test names have none. Lookups
# from the hosts file use files-only name service, so no question ever goes
# to DNS; lookups from DNS ask the scripted server on 127.0.0.1 inside the
# namespace, with only the loopback lines in the hosts file.
BASE = ["127.0.0.1 localhost", "::1 localhost ip6-localhost ip6-loopback"]


def aliases(names):
    return ["10.5.0.1 aliased.bench.test " + " ".join(names)]


DNS = None  # a lookup answered by the DNS responder
LOOKUPS = [
    ("localhost", "localhost", []),
    ("one address", "one.bench.test", ["10.0.0.1 one.bench.test"]),
    ("1,000 addresses", "k1.bench.test", ["%s k1.bench.test" % a for a in addresses("10.1", 1000)]),
    ("10,000 addresses", "k10.bench.test", ["%s k10.bench.test" % a for a in addresses("10.2", 10000)]),
    ("100 aliases (reverse)", "10.5.0.1", aliases("alias-%d" % i for i in range(100))),
    ("1,000 aliases (reverse)", "10.5.0.1", aliases("alias-%d" % i for i in range(1000))),
    ("1,000 aliases of 12 bytes (reverse)", "10.5.0.1",
     aliases("alias%d.test" % i for i in range(1, 1001))),
    ("DNS: one address", "a.nettell.test", DNS),
    ("DNS: 30 addresses", "thirty.nettell.test", DNS),
    ("DNS: no such name", "nxdomain.nettell.test", DNS),
]


def fixtures(lines):
    return {
        "hosts": "\n".join(BASE + (lines or [])) + "\n",
        "host.conf": "multi on\n",
        "nsswitch.conf": "hosts: files dns\n" if lines is DNS else "hosts: files\n",
        "resolv.conf": "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n",
    }


# The programs measured, by column: nettell (the default build), the static
# build where NETTELL_STATIC names one, and the C library's getent.
PROGRAMS = [("nettell", [NETTELL])]
if os.environ.get("NETTELL_STATIC"):
    PROGRAMS.append(("static", [os.environ["NETTELL_STATIC"]]))
PROGRAMS.append(("getent", [GETENT, "hosts"]))


def instructions(argv):
    """Instructions executed, counted by callgrind; output goes to a file."""
    with tempfile.TemporaryFile() as output:
        result = subprocess.run(
            ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + argv,
            stdout=output,
            stderr=subprocess.PIPE,
            text=True,
            check=False,
        )
    found = re.search(r"Collected : (\d+)", result.stderr)
    if not found:
        raise RuntimeError("callgrind gave no count for %s:\n%s" % (argv, result.stderr))
    return int(found.group(1))


def peak_memory_kib(argv):
    """Peak resident memory in KiB, the least of five runs."""
    least = None
    for _ in range(5):
        with tempfile.TemporaryFile() as output:
            result = subprocess.run(
                ["/usr/bin/time", "-f", "%M"] + argv, stdout=output, stderr=subprocess.PIPE, text=True
            )
        value = int(result.stderr.strip().splitlines()[-1])
        least = value if least is None else min(least, value)
    return least


def wall_medians(target):
    """Median wall seconds of each program, measured in one hyperfine run."""
    with tempfile.NamedTemporaryFile(suffix=".json") as report:
        # hyperfine's advice (warm-up, failing commands, outliers) goes to
        # standard error: shown only if it fails.
        result = subprocess.run(
            ["hyperfine", "-N", "--ignore-failure", "--output=pipe", "--warmup", "20", "--runs", str(RUNS),
             "--export-json", report.name]
            + [" ".join(argv + [target]) for _, argv in PROGRAMS],
            stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE,
            text=True,
        )
        if result.returncode != 0:
            raise RuntimeError("hyperfine failed for %s:\n%s" % (target, result.stderr))
        results = json.load(open(report.name))["results"]
    return [result["median"] for result in results]


def table(title, unit, rows, shown):
    """One table: a column per program, then each program's ratio to getent."""
    names = [name for name, _ in PROGRAMS]
    others = names[:-1]
    print("| %s | %s | %s |" % (title, " | ".join(names), " | ".join("%s / getent" % n for n in others)))
    print("|---|" + "---:|" * (len(names) + len(others)))
    for lookup, figures in rows:
        cells = [shown(value) + unit for value in figures]
        ratios = ["%.2f" % (value / figures[-1]) for value in figures[:-1]]
        print("| %s | %s | %s |" % (lookup, " | ".join(cells), " | ".join(ratios)))
    print()


def main():
    if not os.access(NETTELL, os.X_OK):
        sys.exit("set NETTELL to the built program")
    private_namespace.reenter_inside()
    sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
    import dns_responder  # noqa: E402

    counts, walls, memories = [], [], []
    responder = None
    for title, target, lines in LOOKUPS:
        private_namespace.install(tempfile.mkdtemp(prefix="nettell-bench-"), fixtures(lines), "benchhost")
        if lines is DNS and responder is None:
            responder = dns_responder.Responder()
        counts.append((title, [instructions(argv + [target]) for _, argv in PROGRAMS]))
        walls.append((title, wall_medians(target)))
        memories.append((title, [peak_memory_kib(argv + [target]) for _, argv in PROGRAMS]))
    if responder is not None:
        responder.stop()

    table("instructions", "", counts, lambda value: "%d" % value)
    table("wall median", " ms", walls, lambda value: "%.2f" % (value * 1e3))
    table("peak memory", " KiB", memories, lambda value: "%d" % value)

    figures = dict(counts)
    for name, column in zip([name for name, _ in PROGRAMS], range(len(PROGRAMS))):
        if name == "getent":
            continue
        print("%s instructions, 10,000 / 1,000 addresses: %.2f; 1,000 / 100 aliases: %.2f" % (
            name,
            figures["10,000 addresses"][column] / figures["1,000 addresses"][column],
            figures["1,000 aliases (reverse)"][column] / figures["100 aliases (reverse)"][column]))


if __name__ == "__main__":
    main()
