#!/usr/bin/env bash
# Bytes per second through the relay (a device sending at full speed, one
# WebSocket client) against a plain TCP copy of the same bytes on loopback,
# in alternating rounds; prints every figure and the median ratio, and how
# often the relay and the copy were switched out per MB taken.
# ROUNDS=5 DURATION=3 (seconds per round); the relay and the copy run on
# the last CPU (BENCH_CPU=n picks another, BENCH_CPU= leaves them free).
# BENCH_PROFILER="valgrind --tool=callgrind" (or another command with its
# options) runs both the relay and the copy under it.
# Needs root for its own network namespace, where the device and the relay
# share one port number.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${VORN_BUILD_DIR:-$root/build}

source "$here/../hostlib.sh"

# A build directory made elsewhere (VORN_BUILD_DIR) is built as it is.
[ -f "$build/build.ninja" ] || bash "$root/scripts/build.sh"
cmake --build "$build" --target vorn_relaybench
cpus=$(nproc)
export BENCH_CPU=${BENCH_CPU-$(bench_default_cpu 0)}
if [ -n "$BENCH_CPU" ] && [ "$cpus" -gt 1 ]; then
  exec taskset -c "$(bench_other_cpus "$BENCH_CPU")" "$build/tests/vorn_relaybench"
fi
exec "$build/tests/vorn_relaybench"
