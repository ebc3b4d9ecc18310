#!/usr/bin/env bash
# Modbus RTU exchanges per second of a post script over a pty pair whose
# device keeps the line's time, at 115200 and 9600 bit/s 8N1, against the
# line's own limit; prints every figure and the ratio of the medians.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${VORN_BUILD_DIR:-$root/build}

[ -f "$build/build.ninja" ] || bash "$root/scripts/build.sh"
cmake --build "$build" --target vorn_serialbench
# --profile [mode]: a short run of one mode (0-4) at 115200 only, for a tracer.
"$build/tests/vorn_serialbench" "$@"
