#!/usr/bin/env bash
# Framed echo round trips per second and MB/s between a script TCP client
# and a script TCP server over loopback, against Node.js net doing the same
# echo in one process, in alternating rounds; prints every figure and the
# median ratios (Vorn / Node.js, by rate).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${VORN_BUILD_DIR:-$root/build}

bash "$root/scripts/deps.sh" bench
bash "$root/scripts/build.sh"
cmake --build "$build" --target vorn_netbench
"$build/tests/vorn_netbench" "$here/echo.js"
