#!/usr/bin/env bash
# Restarts under load: CONNS keep-alive clients (load.js in Node.js) send
# requests to a post for DURATION seconds while the host restarts every
# INTERVAL seconds, by turns over the command channel and from a handler
# that calls server.restart(). Prints the count of each outcome; the goal
# is no reset and no empty answer (every answer a 200 with its body or a
# 503). CONNS (default 16), DURATION (default 20), INTERVAL (default 2),
# BENCH_PORT.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../hostlib.sh"
conns=${CONNS:-16}
duration=${DURATION:-20}
interval=${INTERVAL:-2}
port=${BENCH_PORT:-18950}

bench_prepare
bench_tree
tree=$BENCH_TREE
mkdir -p "$tree/stuff/bench"
cat > "$tree/stuff/bench/cmd.js" <<'JS'
function ans(http) {
    if (http.path == '/restart') {
        http.respPlainText('restarting');
        server.restart();
        return;
    }
    http.respJSON({answer: 'ok', at: Date.now()});
}
JS
echo "post.finished();" > "$tree/stuff/bench/end.js"
bench_config "$tree" "$port" '<post objectName="bench" defDirs="stuff@bench"><handlers cmd="cmd.js" end="end.js"/></post>'
bench_start "$tree"
bench_wait "$tree" "http://127.0.0.1:$port/bench/" 200

node "$here/load.js" "$port" "$duration" "$conns" > "$tree/load.json" &
load=$!
bench_pids+=("$load")
restarts=0
deadline=$((SECONDS + duration))
while [ $((SECONDS + interval)) -lt "$deadline" ]; do
    sleep "$interval"
    if [ $((restarts % 2)) -eq 0 ]; then
        "$tree/bin/VornService" -e -cmd "$port:restart" > /dev/null || true
    else
        curl -s --max-time 5 -o /dev/null "http://127.0.0.1:$port/bench/restart" || true
    fi
    restarts=$((restarts + 1))
done
wait "$load"
echo "$restarts restarts in $duration s, $conns connections"
node -e '
const c = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
const rows = [["200 with body", c.ok], ["503", c.s503], ["empty 200", c.empty200], ["other status", c.other],
              ["reset before the answer", c.reset], ["refused (port closed)", c.refused], ["timed out", c.timeout]];
console.log("| outcome | count |\n|---|---|");
for (const [name, n] of rows) console.log(`| ${name} | ${n} |`);
' "$tree/load.json"
