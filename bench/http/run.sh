#!/usr/bin/env bash
# Requests per second over loopback with wrk: a post's cmd.js answering a
# small JSON object (delayAnsMs 0 and the default 1 ms) against Node.js's
# http module, and static files of stat/ against nginx with one worker (a
# file of each type at 4 KiB and 64 KiB, and one of 1 MiB), in alternating
# rounds; then the host at 1,000 connections, its memory over a run of
# MEMREQ requests and its start time. Prints req/s, p50/p99 latency, the
# server's CPU time per request and peak RSS of each, the median ratio
# host / peer over the rounds and how far the slowest file type lies behind
# the fastest.
# ROUNDS (default 9), DURATION seconds per load (default 3), THREADS of wrk
# (default 2), MEMREQ (default 1000000), STARTS (default 5), BENCH_PORT,
# BENCH_CPU (default the last CPU, empty: servers not pinned), CASES (a
# regular expression: only the cases whose names match), SPREAD_ROUNDS
# (default 7) and SPREAD_DURATION seconds (default 1) of the file types'
# own rounds, which give the spread of types.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/tree.sh"
rounds=${ROUNDS:-9}
duration=${DURATION:-3}
threads=${THREADS:-2}
memreq=${MEMREQ:-1000000}
starts=${STARTS:-5}
spread_rounds=${SPREAD_ROUNDS:-7}
spread_duration=${SPREAD_DURATION:-1}
port=${BENCH_PORT:-18930}
only=${CASES:-.}
# Every server's main thread runs on one CPU and wrk on the others. The CPUs
# of a shared virtual machine change speed from minute to minute, each on its
# own, so the two sides of a pair compare only when both ran on the same CPU.
# Helper threads stay free: Node.js collects garbage on its own.
cpus=$(nproc)
if [ "$cpus" -gt 2 ]; then server_cpu=${BENCH_CPU-$(bench_default_cpu 0)}; else server_cpu=${BENCH_CPU-}; fi
client_cpus=$(bench_other_cpus "$server_cpu")
pin_servers() {
    [ -n "$server_cpu" ] || return 0
    for pid in "$@"; do taskset -p -c "$server_cpu" "$pid" > /dev/null; done
}

bench_prepare
# 1,000 connections and their peers' ends stay below the descriptor limit.
ulimit -n "$(ulimit -Hn)"

# The start: from exec to the end of the server's initialisation.
host_tree '// nothing to set' "$((port + 9))" 1
start_tree=$BENCH_TREE
start_ms=()
for _ in $(seq "$starts"); do
    start_ms+=("$(node "$here/start.js" "$start_tree/bin/VornService")")
done

host_tree 'server.delayAnsMs = 0;' "$port" 0
host0=$BENCH_TREE
bench_start "$host0"
host0_pid=$BENCH_PID
host_tree '// the default answer delay' "$((port + 1))" 0
host1=$BENCH_TREE
bench_start "$host1"
host1_pid=$BENCH_PID

cat "$here/answer.js" "$here/node.js" > "$host1/node-http.js"
node "$host1/node-http.js" "$((port + 2))" &
node_pid=$!
bench_pids+=("$node_pid")

sed -e "s|TREE|$host1|g" -e "s|PORT|$((port + 3))|g" "$here/nginx.conf" > "$host1/nginx.conf"
mkdir -p "$host1/nginx-tmp"
nginx -e "$host1/nginx.err" -p "$host1" -c "$host1/nginx.conf" &
nginx_pid=$!
bench_pids+=("$nginx_pid")

bench_wait "$host0" "http://127.0.0.1:$port/bench/" 200
bench_wait "$host1" "http://127.0.0.1:$((port + 1))/bench/" 200
bench_wait "$host1" "http://127.0.0.1:$((port + 2))/" 200
bench_wait "$host1" "http://127.0.0.1:$((port + 3))/files/file4k.html" 200
nginx_worker=$(pgrep -P "$nginx_pid" | head -1)
pin_servers "$host0_pid" "$host1_pid" "$node_pid" "$nginx_pid" "$nginx_worker"

# load URL CONNECTIONS SECONDS: "requests microseconds p50 p99 errors"
load() {
    taskset -c "$client_cpus" wrk -t"$threads" -c"$2" -d"$3"s --timeout 10s -s "$here/result.lua" "$1" \
        | sed -n 's/^RESULT //p'
}
peak_rss() { awk '/VmHWM/ {print $2}' "/proc/$1/status"; }
now_rss() { awk '/VmRSS/ {print $2}' "/proc/$1/status"; }

# case NAME SIDE URL CONNECTIONS PID: one line for the report, with the
# server's CPU time per request in user space and in the system.
results=$(mktemp)
bench_dirs+=("$results")
tick_us=$((1000000 / $(getconf CLK_TCK)))
measure() {
    local user0 sys0 user1 sys1
    read -r user0 sys0 <<<"$(cpu_ticks "$5")"
    read -r requests us p50 p99 errors <<<"$(load "$3" "$4" "$duration")"
    read -r user1 sys1 <<<"$(cpu_ticks "$5")"
    echo "$1 $2 $((requests * 1000000 / us)) $p50 $p99 $(peak_rss "$5") $errors" \
         "$(((user1 - user0) * tick_us * 100 / requests)) $(((sys1 - sys0) * tick_us * 100 / requests))" >> "$results"
}

cases=(
    "json-d0 host http://127.0.0.1:$port/bench/ 64 $host0_pid node http://127.0.0.1:$((port + 2))/ 64 $node_pid"
    "json-d1 host http://127.0.0.1:$((port + 1))/bench/ 64 $host1_pid node http://127.0.0.1:$((port + 2))/ 64 $node_pid"
    "json-d1-c1000 host http://127.0.0.1:$((port + 1))/bench/ 1000 $host1_pid node http://127.0.0.1:$((port + 2))/ 1000 $node_pid"
    "static-1m host http://127.0.0.1:$((port + 1))/files/blob1m.bin 64 $host1_pid nginx http://127.0.0.1:$((port + 3))/files/blob1m.bin 64 $nginx_worker"
)

for size in $file_sizes; do
    for type in $file_types; do
        file="files/file${size%%:*}.$type"
        cases+=("static-${size%%:*}-$type host http://127.0.0.1:$((port + 1))/$file 64 $host1_pid nginx http://127.0.0.1:$((port + 3))/$file 64 $nginx_worker")
    done
done
chosen=()
for c in "${cases[@]}"; do
    [[ "${c%% *}" =~ $only ]] && chosen+=("$c")
done
cases=("${chosen[@]}")

for c in "${cases[@]}"; do
    read -r _ _ hurl hconn _ _ purl pconn _ <<<"$c"
    load "$hurl" "$hconn" 1 > /dev/null
    load "$purl" "$pconn" 1 > /dev/null
done
# side CASE host|peer: measures that side of the case.
side() {
    read -r name hside hurl hconn hpid pside purl pconn ppid <<<"$1"
    if [ "$2" = host ]; then
        measure "$name" "$hside" "$hurl" "$hconn" "$hpid"
    else
        measure "$name" "$pside" "$purl" "$pconn" "$ppid"
    fi
}
for round in $(seq "$rounds"); do
    for ((i = 0; i < ${#cases[@]}; i++)); do
        c=${cases[$i]}
        next=${cases[$((i + 1))]:-}
        # The host at 64 and at 1,000 connections run one right after the
        # other, as every pair of a ratio does, each beside its peer too;
        # each round turns the order.
        if [ "${c%% *}" = json-d1 ] && [ "${next%% *}" = json-d1-c1000 ]; then
            if [ $((round % 2)) = 1 ]; then
                side "$c" peer; side "$c" host; side "$next" host; side "$next" peer
            else
                side "$next" peer; side "$next" host; side "$c" host; side "$c" peer
            fi
            i=$((i + 1))
            continue
        fi
        # Each round changes who goes first.
        if [ $((round % 2)) = 1 ]; then
            side "$c" host; side "$c" peer
        else
            side "$c" peer; side "$c" host
        fi
    done
    echo "round $round of $rounds done" >&2
done

# The spread of file types: the host alone, every type of a size once in
# each round, the order turned by one each round, so that each type's rate
# compares with those of the others a few seconds apart (report.js). The
# .html file under a second name ("twin") runs among them: what lies between
# the two is the bench's own noise.
spreads=$(mktemp)
bench_dirs+=("$spreads")
for size in $file_sizes; do
    types=()
    for type in $file_types; do
        [[ "static-${size%%:*}-$type" =~ $only ]] && types+=("$type")
    done
    [ "${#types[@]}" -gt 1 ] || continue
    types+=(twin)
    for round in $(seq "$spread_rounds"); do
        for i in "${!types[@]}"; do
            type=${types[$(((i + round) % ${#types[@]}))]}
            file="file${size%%:*}.$type"
            [ "$type" = twin ] && file="twin${size%%:*}.html"
            read -r requests us _ <<<"$(load "http://127.0.0.1:$((port + 1))/files/$file" 64 "$spread_duration")"
            echo "${size%%:*} $round $type $((requests * 1000000 / us))" >> "$spreads"
        done
    done
    echo "spread of the ${size%%:*} types done" >&2
done

# Memory: the resident size after a warm-up and after MEMREQ more requests.
served=0
load "http://127.0.0.1:$port/bench/" 64 2 > /dev/null
rss_before=$(now_rss "$host0_pid")
rss_most=$rss_before
while [ "$served" -lt "$memreq" ]; do
    read -r requests _ <<<"$(load "http://127.0.0.1:$port/bench/" 64 5)"
    served=$((served + requests))
    rss=$(now_rss "$host0_pid")
    [ "$rss" -gt "$rss_most" ] && rss_most=$rss
done
rss_after=$(now_rss "$host0_pid")

echo "$(wrk -v 2>&1 | head -1 | cut -d' ' -f1-2), $threads threads, ${duration} s per load, $rounds rounds;" \
     "Node.js $(node --version); $(nginx -v 2>&1 | sed 's/.*: //'), one worker; servers on CPU ${server_cpu:-any}"
node "$here/report.js" "$served" "$rss_before" "$rss_most" "$rss_after" "${start_ms[*]}" "$spreads" < "$results"
