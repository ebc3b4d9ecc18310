#!/usr/bin/env bash
# Instructions per element that the staged service edition spends on each
# operation of ops.js under callgrind, with the operation's setup and the
# request around it taken off (its twin of setuponly.js), and for the pairs
# of pairs.json the ratio of the two. Unlike the bench's times, the counts
# stay put while a shared machine changes speed. ELEMENTS (default 100000)
# sets the elements per operation, OPS the operations (default: those of the
# pairs), OUT a folder that keeps each operation's callgrind dump for
# callgrind_annotate, BENCH_PORT the host's port.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../hostlib.sh"
elements=${ELEMENTS:-100000}
ops=${OPS:-$(node -e 'var p = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
    var seen = {}; p.forEach(function (r) { seen[r[0]] = seen[r[1]] = 1; }); console.log(Object.keys(seen).join(" "));' \
    "$here/pairs.json")}
keep=${OUT:-}
port=${BENCH_PORT:-18918}

bench_prepare
command -v valgrind > /dev/null || { echo "profile.sh needs valgrind" >&2; exit 1; }
bench_tree
tree=$BENCH_TREE
mkdir -p "$tree/stuff/bench"
{ cat "$here/ops.js"; echo "ELEMENTS = $elements;"; cat "$bench_root/bench/hostside.js" "$here/setuponly.js"; } \
    > "$tree/stuff/bench/cmd.js"
echo "post.finished();" > "$tree/stuff/bench/end.js"
bench_config "$tree" "$port" '<post objectName="bench" defDirs="stuff@bench"><handlers cmd="cmd.js" end="end.js"/></post>'
out="$tree/callgrind.out"
valgrind --tool=callgrind --compress-strings=no --compress-pos=no --callgrind-out-file="$out" "$tree/bin/VornService" -e \
    > "$tree/service.out" 2>&1 &
host_pid=$!
bench_pids+=("$host_pid")
# The host starts some fifty times slower under valgrind.
for _ in $(seq 600); do
    [ "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/bench/?op=none" || true)" = 404 ] && break
    sleep 0.1
done

dump=0
# counted OP: sets count to the instructions of one request for OP, after a
# first one that made whatever the engine makes on first use.
counted() {
    local url="http://127.0.0.1:$port/bench/?op=$1"
    curl -sf -o /dev/null "$url"
    callgrind_control -z "$host_pid" > /dev/null 2>&1
    curl -sf -o /dev/null "$url"
    callgrind_control -d "$host_pid" > /dev/null 2>&1
    dump=$((dump + 1))
    [ -z "$keep" ] || cp "$out.$dump" "$keep/callgrind.$1.out"
    count=$(sed -n 's/^totals: \([0-9]*\).*/\1/p' "$out.$dump")
}

results=$(mktemp)
bench_dirs+=("$results")
echo "| operation ($elements elements) | instructions per element |"
echo "|---|---|"
for op in $ops; do
    counted "$op.setup"
    setup=$count
    counted "$op"
    per=$(((count - setup) / elements))
    echo "$op $per" >> "$results"
    echo "| $op | $per |"
done
node -e '
var per = {};
require("fs").readFileSync(process.argv[2], "utf8").trim().split("\n").forEach(function (l) {
    var f = l.split(" "); per[f[0]] = Number(f[1]); });
console.log("\n| pair | instructions per element | ratio | goal (time) |\n|---|---|---|---|");
JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).forEach(function (p) {
    if (per[p[0]] && per[p[1]])
        console.log("| " + p[2] + " | " + per[p[0]] + " / " + per[p[1]] + " | " + (per[p[0]] / per[p[1]]).toFixed(2)
                    + " | ≤ " + p[3] + " |");
});' "$here/pairs.json" "$results"
