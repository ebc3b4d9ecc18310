#!/usr/bin/env bash
# Configures and builds the whole tree into build/ (the staged install tree
# lands in build/stage).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${VORN_BUILD_DIR:-$here/build}

bash "$here/scripts/deps.sh"
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
# VORN_DEBUG_INFO=OFF (the test command's) builds without debug information.
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_DEBUG_INFO="${VORN_DEBUG_INFO:-ON}"
cmake --build "$build" --parallel "$(nproc)"
