#!/usr/bin/env bash
# Builds the host and starts the service edition in the foreground on the
# staged tree with the sample configuration (HTTP on port 8080). Ctrl-C stops it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${VORN_BUILD_DIR:-$here/build}

bash "$here/scripts/build.sh"
exec "$build/stage/bin/VornService" -e "$@"
