#!/usr/bin/env bash
# Modbus RTU exchanges per second of a post script over a pty pair at
# 115200 bit/s, against the line's own limit (bytes per second over the
# bytes of a request and its reply); prints every figure and the ratio.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${VORN_BUILD_DIR:-$root/build}

[ -f "$build/build.ninja" ] || bash "$root/scripts/build.sh"
cmake --build "$build" --target vorn_serialbench
"$build/tests/vorn_serialbench"
