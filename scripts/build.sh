#!/usr/bin/env bash
# Configures and builds the whole tree into build/ (the staged install tree
# lands in build/stage).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${VORN_BUILD_DIR:-$here/build}

bash "$here/scripts/deps.sh"
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
# VORN_DEBUG_INFO=ON builds with debug information; unset, the build directory
# keeps what it was configured with (off in a new one), so the run and test
# commands reuse each other's build.
debug_info=()
[ -n "${VORN_DEBUG_INFO:-}" ] && debug_info=(-DVORN_DEBUG_INFO="$VORN_DEBUG_INFO")
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${debug_info[@]}"
cmake --build "$build" --parallel "$(nproc)"
