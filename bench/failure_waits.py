#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""What each build reports for a failing or silent name server, and how long
it waits, with the default resolv.conf (one server, no options).

Runs inside a private namespace (root) against the scripted DNS server on
127.0.0.1: NETTELL names the default build, NETTELL_STATIC the static one.
Prints one line a server reply and build: exit status, seconds, message.
"""

import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no cache of compiled modules beside the sources
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import private_namespace  # noqa: E402

BUILDS = [("glibc", os.environ.get("NETTELL", "")), ("musl", os.environ.get("NETTELL_STATIC", ""))]
FIXTURES = {
    "hosts": "127.0.0.1 localhost\n",
    "host.conf": "multi on\n",
    "nsswitch.conf": "hosts: files dns\n",
    "resolv.conf": "nameserver 127.0.0.1\n",
}


def main():
    if not all(os.access(program, os.X_OK) for _, program in BUILDS):
        sys.exit("set NETTELL and NETTELL_STATIC to the built programs")
    private_namespace.reenter_inside()
    import dns_responder  # noqa: E402

    private_namespace.install(tempfile.mkdtemp(prefix="nettell-waits-"), FIXTURES, "waitshost")
    responder = dns_responder.Responder()
    for reply in ["servfail", "refused", "notimp", "formerr", "silent"]:
        for build, program in BUILDS:
            started = time.monotonic()
            result = subprocess.run([program, reply + ".nettell.test"], stdout=subprocess.PIPE)
            message = result.stdout.split(b" -> ")[-1].strip().decode()
            print("%-8s %-5s exit %d %6.2f s  %s" % (reply, build, result.returncode, time.monotonic() - started,
                                                    message))
    responder.stop()


if __name__ == "__main__":
    main()
