#!/usr/bin/env bash
# Times fill, map and reduce over 1M typed array elements and 1M DataView
# reads in a post of the service edition (over loopback HTTP, the time
# taken inside the script) and in Node.js on the same code, alternating
# round by round, and prints each figure with the median ratio host / Node.
# ROUNDS sets the number of rounds (default 5).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${VORN_BUILD_DIR:-$root/build}
rounds=${ROUNDS:-5}
port=${BENCH_PORT:-18917}

bash "$root/scripts/deps.sh" bench
[ -x "$build/stage/bin/VornService" ] || bash "$root/scripts/build.sh"

tree=$(mktemp -d)
pid=
cleanup() {
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$tree"
}
trap cleanup EXIT

cp -r "$build/stage/." "$tree/"
mkdir -p "$tree/stuff/bench"
cat "$here/ops.js" "$here/host.js" > "$tree/stuff/bench/cmd.js"
cat "$here/ops.js" "$here/node.js" > "$tree/node-bench.js"
echo "post.finished();" > "$tree/stuff/bench/end.js"
cat > "$tree/etc/vorn.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<Vorn>
  <server port="$port" logTrsh="0"/>
  <post objectName="bench" defDirs="stuff@bench"><handlers cmd="cmd.js" end="end.js"/></post>
</Vorn>
XML

"$tree/bin/VornService" -e > "$tree/service.out" 2>&1 &
pid=$!
# The post answers 404 to an unknown operation once it is up.
up=
for _ in $(seq 100); do
    code=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/bench/?op=none" || true)
    [ "$code" = 404 ] && up=1 && break
    sleep 0.1
done
[ -n "$up" ] || { echo "the host did not come up; its output:" >&2; cat "$tree/service.out" >&2; exit 1; }

field() { sed -E "s/.*\"$1\": *\"?([^\",}]*)\"?.*/\1/"; }

results=$(mktemp)
for round in $(seq "$rounds"); do
    for op in fill map reduce dataview; do
        answer=$(curl -sf --max-time 120 "http://127.0.0.1:$port/bench/?op=$op")
        echo "$op host $(field ms <<<"$answer") $(field check <<<"$answer")" >> "$results"
        answer=$(node "$tree/node-bench.js" "$op")
        echo "$op node $(field ms <<<"$answer") $(field check <<<"$answer")" >> "$results"
    done
    echo "round $round of $rounds done" >&2
done
echo "Node.js $(node --version), $rounds rounds"
node "$here/report.js" < "$results"
rm -f "$results"
