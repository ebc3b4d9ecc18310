#!/usr/bin/env bash
# Simple SELECTs per second: a post script over the SQL plug-in against
# Node.js with the pg package, on one private PostgreSQL cluster, in
# alternating rounds; prints every figure and the median ratios.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${VORN_BUILD_DIR:-$root/build}

bash "$root/scripts/deps.sh" bench
# Debian ships npm apart from nodejs; it fetches the pg package.
command -v npm >/dev/null || { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq npm; }
peer="$build/bench-sql-node"
if [ ! -d "$peer/node_modules/pg" ]; then
  mkdir -p "$peer"
  npm install --prefix "$peer" --no-audit --no-fund --silent pg@8
fi
cp "$here/pgclient.js" "$peer/pgclient.js"

[ -f "$build/build.ninja" ] || bash "$root/scripts/build.sh"
cmake --build "$build" --target vorn_sqlbench
"$build/tests/vorn_sqlbench" "$peer/pgclient.js"
