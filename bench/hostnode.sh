#!/usr/bin/env bash
# The runner every host-against-Node.js benchmark shares: hostnode.sh DIR
# PORT LABEL OP... serves DIR/ops.js, hostside.js and DIR/host.js (when
# there is one) as the cmd.js of a post of the staged service edition and
# runs DIR/ops.js + DIR/node.js in Node.js, each operation alternating between the two round by round (the
# host's time is taken inside the script, over loopback HTTP), and prints
# each figure with the median ratio host / Node.js. ROUNDS sets the number
# of rounds (default 5).
set -euo pipefail
here=$1
port=$2
label=$3
shift 3
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VORN_BUILD_DIR:-$root/build}
rounds=${ROUNDS:-5}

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
cat "$here/ops.js" "$root/bench/hostside.js" $([ -f "$here/host.js" ] && echo "$here/host.js") > "$tree/stuff/bench/cmd.js"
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
    for op in "$@"; do
        answer=$(curl -sf --max-time 120 "http://127.0.0.1:$port/bench/?op=$op")
        echo "$op host $(field ms <<<"$answer") $(field check <<<"$answer")" >> "$results"
        answer=$(node "$tree/node-bench.js" "$op")
        echo "$op node $(field ms <<<"$answer") $(field check <<<"$answer")" >> "$results"
    done
    echo "round $round of $rounds done" >&2
done
echo "Node.js $(node --version), $rounds rounds"
node "$root/bench/report.js" "$label" < "$results"
rm -f "$results"
