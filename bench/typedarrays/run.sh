#!/usr/bin/env bash
# Times fill, map and reduce over 1M typed array elements and 1M DataView
# reads in a post of the service edition and in Node.js on the same code,
# then element loops, map, reduce and forEach of an Int32Array against the
# same over an Array, and DataView loops against a loop of Math.abs.
# ROUNDS sets the number of rounds (default 5), BENCH_PORT the host's port.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
BENCH_SLOT=4 exec bash "$here/../hostnode.sh" "$here" "${BENCH_PORT:-18917}" "1M elements" fill map reduce dataview \
    readTyped readArray writeTyped writeArray mapTyped mapArray reduceTyped reduceArray forEachTyped forEachArray \
    getInt32 setInt32 builtinCall
