#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs an s390x program under QEMU's user mode, with the C library of
# Debian's s390x cross toolchain as its root for the loader and libraries.
exec qemu-s390x-static -L /usr/s390x-linux-gnu "$@"
