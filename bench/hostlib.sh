# What the benchmarks that run the staged service edition share; sourced.
# bench_prepare installs the peers and builds the stage when it is missing;
# bench_tree copies the stage into a scratch tree (removed at exit) and
# names it in $BENCH_TREE; bench_config writes the tree's main configuration;
# bench_start starts the host of a tree ($BENCH_PID), bench_wait waits until
# a URL answers with a status, bench_port_wait until a port takes a
# connection. Every process started is stopped at exit.
bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench_build=${VORN_BUILD_DIR:-$bench_root/build}
bench_pids=()
bench_dirs=()

bench_cleanup() {
    local p d
    for p in "${bench_pids[@]}"; do
        kill "$p" 2>/dev/null || true
        wait "$p" 2>/dev/null || true
    done
    for d in "${bench_dirs[@]}"; do
        rm -rf "$d"
    done
}
trap bench_cleanup EXIT

# bench_allowed_cpus: the CPUs this process may run on, one a line. Under
# taskset they need not be 0 to nproc-1.
bench_allowed_cpus() {
    local list range
    list=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)
    for range in ${list//,/ }; do
        seq "${range%-*}" "${range#*-}"
    done
}

# bench_default_cpu SLOT: the CPU a bench pins to unless BENCH_CPU names
# one, SLOT places before the last allowed one, so that benches run side by
# side each get their own (slots: http and relay 0, websocket 1, tcp 2,
# bytearray 3, typedarrays 4).
bench_default_cpu() {
    local cpus
    mapfile -t cpus < <(bench_allowed_cpus)
    echo "${cpus[$((${#cpus[@]} - 1 - $1 % ${#cpus[@]}))]}"
}

# bench_other_cpus CPU: every allowed CPU but CPU (all of them when CPU is
# empty), as a taskset list, for the clients of servers pinned to CPU.
bench_other_cpus() {
    bench_allowed_cpus | grep -vx -e "${1:--1}" | paste -sd,
}

bench_prepare() {
    bash "$bench_root/scripts/deps.sh" bench
    [ -x "$bench_build/stage/bin/VornService" ] || bash "$bench_root/scripts/build.sh"
}

bench_tree() {
    BENCH_TREE=$(mktemp -d)
    bench_dirs+=("$BENCH_TREE")
    cp -r "$bench_build/stage/." "$BENCH_TREE/"
}

# bench_config TREE PORT POST_ELEMENTS
bench_config() {
    cat > "$1/etc/vorn.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<Vorn>
  <server port="$2" logTrsh="0"/>
  $3
</Vorn>
XML
}

bench_start() {
    "$1/bin/VornService" -e > "$1/service.out" 2>&1 &
    BENCH_PID=$!
    bench_pids+=("$BENCH_PID")
}

# bench_wait TREE URL STATUS
bench_wait() {
    local code
    for _ in $(seq 100); do
        code=$(curl -s -o /dev/null -w '%{http_code}' "$2" || true)
        [ "$code" = "$3" ] && return 0
        sleep 0.1
    done
    echo "the host did not come up; its output:" >&2
    cat "$1/service.out" >&2
    exit 1
}

# bench_port_wait PORT WHOSE OUTPUT_FILE
bench_port_wait() {
    for _ in $(seq 100); do
        (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
        sleep 0.1
    done
    echo "nothing listens on port $1; $2:" >&2
    cat "$3" >&2
    exit 1
}
