#!/usr/bin/env bash
# Modbus RTU exchanges per second of a post script over a pty pair whose
# device keeps the line's time, at 115200 and 9600 bit/s 8N1, against the
# line's own limit; prints every figure, the spread of the rounds (min,
# median, max) against the limit, and the host's context switches per
# exchange.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${VORN_BUILD_DIR:-$root/build}

[ -f "$build/build.ninja" ] || bash "$root/scripts/build.sh"
cmake --build "$build" --target vorn_serialbench
# --profile [mode]: a short run of one mode (0-4) at 115200 only, for a tracer,
# with the context switches of each thread.
"$build/tests/vorn_serialbench" "$@"
