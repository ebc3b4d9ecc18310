#!/usr/bin/env bash
# Two builds of the host and nginx serving the same stat/ files, in
# interleaved rounds on one CPU: for each file of PATHS the rate, the
# server's and wrk's CPU per request of each side, and the median ratios
# B / A and B / nginx over the rounds. On a shared machine whose speed
# changes from second to second, only sides measured a moment apart on the
# same CPU compare.
# OLD_BUILD: the build folder of side A (its stage/ is served; default this
# tree's build, so A and B are alike), VORN_BUILD_DIR that of side B,
# PATHS (default "/files/blob1m.bin"; a path that names no file of stat/,
# such as the post's "/bench/", compares the two hosts alone), ROUNDS
# (default 8), DURATION seconds
# (default 2), CONNECTIONS (default 64), THREADS of wrk (default 2),
# INIT: the post's init.js of both hosts (default: the default answer delay,
# as run.sh serves files), INIT_A that of side A alone (default INIT),
# BENCH_PORT, BENCH_CPU (default the last CPU).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/tree.sh"
rounds=${ROUNDS:-8}
duration=${DURATION:-2}
connections=${CONNECTIONS:-64}
threads=${THREADS:-2}
paths=${PATHS:-/files/blob1m.bin}
init=${INIT:-// the default answer delay}
init_a=${INIT_A:-$init}
port=${BENCH_PORT:-18970}
cpus=$(nproc)
server_cpu=${BENCH_CPU-$(bench_default_cpu 0)}
client_cpus=$(bench_other_cpus "$server_cpu")

bench_prepare
new_build=$bench_build
bench_build=${OLD_BUILD:-$new_build}
host_tree "$init_a" "$port" 0
tree_a=$BENCH_TREE
bench_start "$tree_a"
pid_a=$BENCH_PID
bench_build=$new_build
host_tree "$init" "$((port + 1))" 0
tree_b=$BENCH_TREE
bench_start "$tree_b"
pid_b=$BENCH_PID
# nginx serves the files of side B's tree, which are those of A in kind.
sed -e "s|TREE|$tree_b|g" -e "s|PORT|$((port + 2))|g" "$here/nginx.conf" > "$tree_b/nginx.conf"
mkdir -p "$tree_b/nginx-tmp"
nginx -e "$tree_b/nginx.err" -p "$tree_b" -c "$tree_b/nginx.conf" &
nginx_pid=$!
bench_pids+=("$nginx_pid")
# static PATH: whether the path names a file that nginx serves too.
static() { [ -f "$tree_b/stat$1" ]; }
for p in $paths; do
    static "$p" || continue
    # B's files are copied to A, so that both hosts send the same bytes, and
    # to B in place of the original: how a file was written decides the
    # pages that the system keeps it in, and a file written in small pieces
    # costs sendfile a tenth more than a copy.
    cp "$tree_b/stat$p" "$tree_a/stat$p"
    cp "$tree_b/stat$p" "$tree_b/stat$p.copy"
    mv "$tree_b/stat$p.copy" "$tree_b/stat$p"
done
first=${paths%% *}
bench_wait "$tree_a" "http://127.0.0.1:$port$first" 200
bench_wait "$tree_b" "http://127.0.0.1:$((port + 1))$first" 200
bench_wait "$tree_b" "http://127.0.0.1:$((port + 2))/files/file4k.html" 200
nginx_worker=$(pgrep -P "$nginx_pid" | head -1)
for pid in "$pid_a" "$pid_b" "$nginx_pid" "$nginx_worker"; do
    taskset -p -c "$server_cpu" "$pid" > /dev/null
done

# A side that ended shows its output instead of a rate.
ticks() {
    [ -r "/proc/$1/stat" ] || { echo "process $1 ended (A $pid_a, B $pid_b, nginx worker $nginx_worker); the hosts' output:" >&2; cat "$tree_a/service.out" "$tree_b/service.out" >&2; exit 1; }
    local user system
    read -r user system <<<"$(cpu_ticks "$1")"
    echo $((user + system))
}
# measure SIDE PATH PORT PID: "side path req/s server-us-per-request wrk-us-per-request"
measure() {
    local before after out
    before=$(ticks "$4")
    out=$( { /usr/bin/time -f 'CPU %U %S' taskset -c "$client_cpus" \
                wrk -t"$threads" -c"$connections" -d"$duration"s --timeout 10s -s "$here/result.lua" \
                "http://127.0.0.1:$3$2"; } 2>&1)
    after=$(ticks "$4")
    read -r requests us _ <<<"$(sed -n 's/^RESULT //p' <<<"$out")"
    read -r wrk_user wrk_sys <<<"$(sed -n 's/^CPU //p' <<<"$out")"
    local hz
    hz=$(getconf CLK_TCK)
    awk -v s="$1" -v p="$2" -v r="$requests" -v u="$us" -v t="$((after - before))" -v hz="$hz" \
        -v wu="$wrk_user" -v ws="$wrk_sys" \
        'BEGIN { printf "%s %s %d %.1f %.1f\n", s, p, r * 1e6 / u, t * 1e6 / hz / r, (wu + ws) * 1e6 / r }'
}

results=$(mktemp)
bench_dirs+=("$results")
sides=("A $port $pid_a" "B $((port + 1)) $pid_b" "nginx $((port + 2)) $nginx_worker")
# sides_of PATH: how many of the sides serve it.
sides_of() { if static "$1"; then echo 3; else echo 2; fi; }
for p in $paths; do
    for ((i = 0; i < $(sides_of "$p"); i++)); do
        read -r _ sport _ <<<"${sides[$i]}"
        taskset -c "$client_cpus" wrk -t"$threads" -c"$connections" -d1s "http://127.0.0.1:$sport$p" > /dev/null
    done
done
for round in $(seq "$rounds"); do
    for p in $paths; do
        # Each round turns the order of the sides by one.
        n=$(sides_of "$p")
        for ((i = 0; i < n; i++)); do
            read -r name sport spid <<<"${sides[$(((i + round) % n))]}"
            measure "$name" "$p" "$sport" "$spid" >> "$results"
        done
    done
    echo "round $round of $rounds done, load $(cut -d' ' -f1 /proc/loadavg)" >&2
done
node "$here/ab.js" < "$results"
