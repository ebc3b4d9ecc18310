#!/usr/bin/env bash
# Times append, indexOf, toHex (plain, and in words "0xA5" as a method and
# through jsext) and crc16 (as a method and through jsext) over 1 MiB:
# ByteArray in a post of the service edition against Buffer in Node.js, and
# jsext's routines against the methods in the same post.
# ROUNDS sets the number of rounds (default 5), BENCH_PORT the host's port.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
BENCH_SLOT=3 exec bash "$here/../hostnode.sh" "$here" "${BENCH_PORT:-18919}" "1 MiB" append indexOf toHex hexWords jsextPrintHex crc16 jsextCrc16
