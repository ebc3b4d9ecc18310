#!/usr/bin/env bash
# WebSocket messages per second echoed by a post's VORNWebSocketServer (the
# staged service with the network plug-in) against a Node.js server with the
# ws package, both driven by the same Node.js ws clients (CLIENTS processes
# at once, each with one connection and a window of messages in flight: one
# client alone tops out below what either server does), in alternating
# rounds; prints each figure and the median ratios. ROUNDS (5), COUNT
# (messages per client, 20000), CLIENTS (4), SIZE (64), WINDOW (32),
# BENCH_CPU (default the one before the last, empty: servers not pinned),
# BENCH_CLIENT_CPUS (a taskset list for the clients, default all the others).
# Every server listens on a port of the system's choice and says which, so
# runs side by side never meet.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/tree.sh"
rounds=${ROUNDS:-5}
count=${COUNT:-20000}
clients=${CLIENTS:-4}
size=${SIZE:-64}
window=${WINDOW:-32}
export NODE_PATH=/usr/share/nodejs
# Both servers, every thread of them, share one CPU and the clients run on
# the others: the CPUs of a shared machine change speed each on its own.
cpus=$(nproc)
if [ "$cpus" -gt 2 ]; then server_cpu=${BENCH_CPU-$(bench_default_cpu 1)}; else server_cpu=${BENCH_CPU-}; fi
client_cpus=${BENCH_CLIENT_CPUS:-$(bench_other_cpus "$server_cpu")}
pin_servers() {
    [ -n "$server_cpu" ] || return 0
    for pid in "$@"; do taskset -a -p -c "$server_cpu" "$pid" > /dev/null; done
}

ws_tree
tree=$BENCH_TREE
bench_start "$tree"
host_ws=$(port_said "$tree/service.out" "the host's output")

node "$here/server.js" > "$tree/node.out" 2>&1 &
node_pid=$!
bench_pids+=("$node_pid")
node_ws=$(port_said "$tree/node.out" "Node.js's output")
pin_servers "$BENCH_PID" "$node_pid"

field() { sed -E "s/.*\"$1\": *\"?([^\",}]*)\"?.*/\1/"; }

results=$(mktemp)
bench_dirs+=("$results")
for round in $(seq "$rounds"); do
    for op in text bytes; do
        for side in host node; do
            port=$host_ws
            [ "$side" = node ] && port=$node_ws
            answer=$(taskset -c "$client_cpus" node "$here/clients.js" "ws://127.0.0.1:$port" "$op" "$count" "$size" "$window" \
                "$clients")
            echo "$op $side $(field ms <<<"$answer") $(field check <<<"$answer")" >> "$results"
        done
    done
    echo "round $round of $rounds done" >&2
done
echo "Node.js $(node --version), ws $(node -p "require('ws/package.json').version"), $rounds rounds," \
     "$clients clients of $count messages of $size bytes, $window in flight each, servers on CPU ${server_cpu:-any}," \
     "clients on $client_cpus"
node "$here/../report.js" "$clients × $count messages of $size bytes" < "$results"
node "$here/rates.js" "$((clients * count))" < "$results"
