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
source "$(dirname "$0")/hostlib.sh"
rounds=${ROUNDS:-5}

bench_prepare
bench_tree
tree=$BENCH_TREE
mkdir -p "$tree/stuff/bench"
cat "$here/ops.js" "$bench_root/bench/hostside.js" $([ -f "$here/host.js" ] && echo "$here/host.js") > "$tree/stuff/bench/cmd.js"
cat "$here/ops.js" "$here/node.js" > "$tree/node-bench.js"
echo "post.finished();" > "$tree/stuff/bench/end.js"
bench_config "$tree" "$port" '<post objectName="bench" defDirs="stuff@bench"><handlers cmd="cmd.js" end="end.js"/></post>'

bench_start "$tree"
# Both sides run on one CPU (BENCH_CPU, the bench's own one, BENCH_SLOT
# places before the last, unless set; empty: free).
cpus=$(nproc)
cpu=${BENCH_CPU-$(bench_default_cpu "${BENCH_SLOT:-0}")}
pin=()
if [ -n "$cpu" ] && [ "$cpus" -gt 1 ]; then
    taskset -a -p -c "$cpu" "$BENCH_PID" > /dev/null
    pin=(taskset -c "$cpu")
fi
# The post answers 404 to an unknown operation once it is up.
bench_wait "$tree" "http://127.0.0.1:$port/bench/?op=none" 404

field() { sed -E "s/.*\"$1\": *\"?([^\",}]*)\"?.*/\1/"; }

results=$(mktemp)
bench_dirs+=("$results")
for round in $(seq "$rounds"); do
    for op in "$@"; do
        answer=$(curl -sf --max-time 120 "http://127.0.0.1:$port/bench/?op=$op")
        echo "$op host $(field ms <<<"$answer") $(field check <<<"$answer")" >> "$results"
        answer=$("${pin[@]}" node "$tree/node-bench.js" "$op")
        echo "$op node $(field ms <<<"$answer") $(field check <<<"$answer")" >> "$results"
    done
    echo "round $round of $rounds done" >&2
done
echo "Node.js $(node --version), $rounds rounds"
node "$bench_root/bench/report.js" "$label" < "$results"
# A bench that sets operations against each other on one side says how.
[ ! -f "$here/pairs.json" ] || node "$bench_root/bench/pairs.js" "$here/pairs.json" < "$results"
