#!/usr/bin/env bash
# Instructions the host spends per echoed WebSocket message under callgrind,
# text and bytes, through the same post and client as run.sh: WARM messages
# first (default 200), then COUNT counted (default 2000). Unlike the bench's
# rates, the counts stay put while a shared machine changes speed. SIZE (64),
# WINDOW (32), TOP: how many of the functions with the most instructions to
# print under each (default 0), OUT (a folder that keeps each kind's
# callgrind dump for callgrind_annotate).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/tree.sh"
warm=${WARM:-200}
count=${COUNT:-2000}
size=${SIZE:-64}
window=${WINDOW:-32}
top=${TOP:-0}
keep=${OUT:-}
export NODE_PATH=/usr/share/nodejs

command -v valgrind > /dev/null || { echo "profile.sh needs valgrind" >&2; exit 1; }
ws_tree
tree=$BENCH_TREE
out="$tree/callgrind.out"
valgrind --tool=callgrind --compress-strings=no --compress-pos=no --callgrind-out-file="$out" "$tree/bin/VornService" -e \
    > "$tree/service.out" 2>&1 &
host_pid=$!
bench_pids+=("$host_pid")
# The host starts some fifty times slower under valgrind, more on a busy machine.
port=$(PORT_WAIT_STEPS=1800 port_said "$tree/service.out" "the host's output")

dump=0
echo "| messages | instructions per message |"
echo "|---|---|"
for kind in text bytes; do
    node "$here/client.js" "ws://127.0.0.1:$port" "$kind" "$warm" "$size" "$window" > /dev/null
    callgrind_control -z "$host_pid" > /dev/null 2>&1
    node "$here/client.js" "ws://127.0.0.1:$port" "$kind" "$count" "$size" "$window" > /dev/null
    callgrind_control -d "$host_pid" > /dev/null 2>&1
    dump=$((dump + 1))
    total=$(sed -n 's/^totals: \([0-9]*\).*/\1/p' "$out.$dump")
    echo "| $kind | $((total / count)) |"
    [ -z "$keep" ] || cp "$out.$dump" "$keep/callgrind_$kind.out"
    if [ "$top" -gt 0 ]; then
        # Own instructions of each function; the frames that were running
        # when the count was zeroed show as all of it and are left out.
        callgrind_annotate --threshold=100 "$out.$dump" 2> /dev/null | grep -E '^ *[0-9,]+ \( ?[0-9]\.|^ *[0-9,]+ \([0-8][0-9]\.' \
            | head -n "$top" || true
    fi
done
