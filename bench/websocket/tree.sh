# The host's tree of the WebSocket benchmarks, over hostlib.sh; sourced,
# with $here the folder of the bench. ws_tree makes a tree ($BENCH_TREE)
# whose post "bench" runs init.js, the echo server; port_said reads the
# port a server said it listens on.
source "$here/../hostlib.sh"

ws_tree() {
    bench_prepare
    bench_tree
    mkdir -p "$BENCH_TREE/stuff/bench"
    cp "$here/init.js" "$BENCH_TREE/stuff/bench/init.js"
    bench_config "$BENCH_TREE" 0 '<post objectName="bench" defDirs="stuff@bench"><handlers init="init.js"/></post>'
    # A post's line is written below the threshold only: 1 lets the warning
    # with the port through, and nothing is written per message.
    sed -i 's/logTrsh="0"/logTrsh="1"/' "$BENCH_TREE/etc/vorn.xml"
}

# port_said FILE WHOSE: the port in the first line "listening on PORT" of
# FILE, once it is there (PORT_WAIT_STEPS tenths of a second, default 100).
port_said() {
    local port
    for _ in $(seq "${PORT_WAIT_STEPS:-100}"); do
        port=$(sed -nE 's/.*listening on ([0-9]+).*/\1/p' "$1" | head -n 1)
        [ -z "$port" ] || { echo "$port"; return 0; }
        sleep 0.1
    done
    echo "no port in $2:" >&2
    cat "$1" >&2
    exit 1
}
