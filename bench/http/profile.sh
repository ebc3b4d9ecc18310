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
# BENCH_PORT, CONNECTIONS (default 1: more hold that many connections open
# with wrk's head, many.js, each served in turn as wrk's are), CACHE=1: the
# cache model too, with the misses per request of the first level of data
# and of a last level the size of one core's 1 MiB L2 (CACHE_LL: another
# "size,ways,line"), where one connection's objects are touched again only
# after those of all the others.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/tree.sh"
requests=${REQUESTS:-2000}
heads=${HEADS:-wrk browser}
top=${TOP:-0}
only=${CASES:-.}
keep=${OUT:-}
port=${BENCH_PORT:-18950}
connections=${CONNECTIONS:-1}
cache=${CACHE:-0}
cache_ll=${CACHE_LL:-1048576,16,64}

bench_prepare
command -v valgrind > /dev/null || { echo "profile.sh needs valgrind" >&2; exit 1; }
host_tree 'server.delayAnsMs = 0;' "$port" 0
tree=$BENCH_TREE
out="$tree/callgrind.out"
model=()
[ "$cache" = 1 ] && model=(--cache-sim=yes --D1=32768,8,64 "--LL=$cache_ll")
ulimit -n "$(ulimit -Hn)"
valgrind --tool=callgrind "${model[@]}" --compress-strings=no --compress-pos=no --callgrind-out-file="$out" "$tree/bin/VornService" -e > "$tree/service.out" 2>&1 &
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
# measured PATH HEAD: the dump of REQUESTS requests after a warm-up.
measured() {
    if [ "$connections" -gt 1 ]; then
        # Every connection served a few times before the counts start.
        node "$here/many.js" "$port" "$1" "$connections" "$((connections * 4))" "$requests" \
            "callgrind_control -z $host_pid" "callgrind_control -d $host_pid"
        return
    fi
    keep_alive "$1" 200 "$2"
    callgrind_control -z "$host_pid" > /dev/null 2>&1
    keep_alive "$1" "$requests" "$2"
    callgrind_control -d "$host_pid" > /dev/null 2>&1
}
# per_request DUMP: instructions per request, with the cache model also the
# misses of the first data level and of the last level per request.
per_request() {
    awk -v n="$requests" '
        /^events:/ { for (i = 2; i <= NF; i++) col[$i] = i - 1 }
        /^totals:/ {
            line = sprintf("%d", $2 / n)
            if ("D1mr" in col)
                line = line sprintf(" | %.1f | %.1f", ($(col["D1mr"] + 1) + $(col["D1mw"] + 1)) / n,
                                    ($(col["DLmr"] + 1) + $(col["DLmw"] + 1)) / n)
            print line
        }' "$1"
}

paths="/bench/"
for size in $file_sizes; do
    for type in $file_types; do
        paths="$paths /files/file${size%%:*}.$type"
    done
done
dump=0
[ "$connections" -gt 1 ] && heads=wrk
if [ "$cache" = 1 ]; then
    echo "| URL | head | connections | instructions per request | D1 misses per request | LL misses per request |"
    echo "|---|---|---|---|---|---|"
else
    echo "| URL | head | connections | instructions per request |"
    echo "|---|---|---|---|"
fi
for path in $paths; do
    [[ "$path" =~ $only ]] || continue
    for head in $heads; do
        measured "$path" "$head"
        dump=$((dump + 1))
        echo "| $path | $head | $connections | $(per_request "$out.$dump") |"
        [ -z "$keep" ] || cp "$out.$dump" "$keep/callgrind$(echo "$path" | tr / _)$head.out"
        if [ "$top" -gt 0 ]; then
            # Callees included; the frames of the start and the event loop, which
            # every request passes through, left out.
            callgrind_annotate --inclusive=yes "$out.$dump" 2> /dev/null \
                | grep -E "^ *[0-9,]+ \\( ?[0-9]\\.|^ *[0-9,]+ \\([0-8][0-9]\\.|^ *[0-9,]+ \\(9[0-4]\\." | head -n "$top" || true
        fi
    done
done
