#!/usr/bin/env bash
# Framed echo round trips per second and MB/s between a script TCP client
# and a script TCP server over loopback, against Node.js net doing the same
# echo in one process, in alternating rounds; prints every figure and the
# median ratios (Vorn / Node.js, by rate). Both run on the CPUs of
# BENCH_CPU (a taskset list, default the second before the last CPU; empty: not pinned): the
# CPUs of a shared machine change speed each on its own. ROUNDS (5), CASES
# (a regular expression: only the operations whose names match), COUNT (the
# round trips of a round, for every operation; default each one's own).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${VORN_BUILD_DIR:-$root/build}
source "$here/../hostlib.sh"

bash "$root/scripts/deps.sh" bench
[ -f "$build/build.ninja" ] || bash "$root/scripts/build.sh"
cmake --build "$build" --target vorn_netbench
cpus=$(nproc)
if [ "$cpus" -gt 2 ]; then cpu=${BENCH_CPU-$(bench_default_cpu 2)}; else cpu=${BENCH_CPU-}; fi
pin=()
[ -z "$cpu" ] || pin=(taskset -c "$cpu")
echo "on CPU ${cpu:-any}"
"${pin[@]}" "$build/tests/vorn_netbench" "$here/echo.js"
