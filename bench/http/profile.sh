#!/usr/bin/env bash
# Instructions the host spends per request under callgrind, over one
# keep-alive connection (keepalive.js): the post's JSON answer (delayAnsMs
# 0) and a file of each type of stat/ at 4 KiB and 64 KiB, each with the
# request head of every kind of client in HEADS. Unlike the bench's rates,
# the counts stay put while a shared machine changes speed.
# REQUESTS per URL (default 2000), HEADS (default "wrk browser"; "curl"
# too: the head each kind of client sends, see keepalive.js), TOP: how many
# of the functions with the most instructions to print under each (default
# 0), CASES (a regular expression: only the URL paths that match), OUT (a
# folder that keeps each URL's callgrind dump for callgrind_annotate),
# BENCH_PORT.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/tree.sh"
requests=${REQUESTS:-2000}
heads=${HEADS:-wrk browser}
top=${TOP:-0}
only=${CASES:-.}
keep=${OUT:-}
port=${BENCH_PORT:-18950}

bench_prepare
command -v valgrind > /dev/null || { echo "profile.sh needs valgrind" >&2; exit 1; }
host_tree 'server.delayAnsMs = 0;' "$port" 0
tree=$BENCH_TREE
out="$tree/callgrind.out"
valgrind --tool=callgrind --compress-strings=no --compress-pos=no --callgrind-out-file="$out" "$tree/bin/VornService" -e > "$tree/service.out" 2>&1 &
host_pid=$!
bench_pids+=("$host_pid")
# The host starts some fifty times slower under valgrind.
for _ in $(seq 600); do
    [ "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/bench/" || true)" = 200 ] && break
    sleep 0.1
done

# keep_alive PATH COUNT HEAD: COUNT requests one after the other on one connection.
keep_alive() {
    node "$here/keepalive.js" "$port" "$1" "$2" "$3"
}

paths="/bench/"
for size in $file_sizes; do
    for type in $file_types; do
        paths="$paths /files/file${size%%:*}.$type"
    done
done
dump=0
echo "| URL | head | instructions per request |"
echo "|---|---|---|"
for path in $paths; do
    [[ "$path" =~ $only ]] || continue
    for head in $heads; do
        keep_alive "$path" 200 "$head"
        callgrind_control -z "$host_pid" > /dev/null 2>&1
        keep_alive "$path" "$requests" "$head"
        callgrind_control -d "$host_pid" > /dev/null 2>&1
        dump=$((dump + 1))
        total=$(sed -n 's/^totals: \([0-9]*\).*/\1/p' "$out.$dump")
        echo "| $path | $head | $((total / requests)) |"
        [ -z "$keep" ] || cp "$out.$dump" "$keep/callgrind$(echo "$path" | tr / _)$head.out"
        if [ "$top" -gt 0 ]; then
            # Callees included; the frames of the start and the event loop, which
            # every request passes through, left out.
            callgrind_annotate --inclusive=yes "$out.$dump" 2> /dev/null \
                | grep -E "^ *[0-9,]+ \\( ?[0-9]\\.|^ *[0-9,]+ \\([0-8][0-9]\\.|^ *[0-9,]+ \\(9[0-4]\\." | head -n "$top" || true
        fi
    done
done
