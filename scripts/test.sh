#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${VORN_BUILD_DIR:-$here/build}

bash "$here/scripts/build.sh"
cd "$build"
cores=$(nproc)
failed=0
# A fuzz target computes for its whole run: one per core. The other tests
# wait on their hosts, peers and displays far more than they compute: two
# per core. The fuzz targets go first so that the summary of every other
# test closes the run.
ctest --output-on-failure --parallel "$cores" --timeout 600 -R '^fuzz_' || failed=1
ctest --output-on-failure --parallel "$((2 * cores))" --timeout 600 -E '^fuzz_' || failed=1
exit "$failed"
