#!/usr/bin/env bash
# Times fill, map and reduce over 1M typed array elements and 1M DataView
# reads in a post of the service edition and in Node.js on the same code.
# ROUNDS sets the number of rounds (default 5), BENCH_PORT the host's port.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec bash "$here/../hostnode.sh" "$here" "${BENCH_PORT:-18917}" "1M elements" fill map reduce dataview
