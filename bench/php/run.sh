#!/usr/bin/env bash
# Pages per second of a small PHP page over loopback with wrk: the host's
# post answering through the PHP runner (php-cgi, one child per request)
# against the same php-cgi behind python3's CGIHTTPRequestHandler, in
# alternating rounds; prints each figure and the median ratio host / Python.
# ROUNDS (default 5), DURATION seconds per load (default 3), CONNECTIONS
# (default 8), BENCH_PORT.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../hostlib.sh"
rounds=${ROUNDS:-5}
duration=${DURATION:-3}
connections=${CONNECTIONS:-8}
port=${BENCH_PORT:-18960}
php_cgi=$(command -v php-cgi)

bench_prepare

bench_tree
host=$BENCH_TREE
mkdir -p "$host/stuff/bench/pages"
cp "$here/page.php" "$host/stuff/bench/pages/"
cat > "$host/stuff/bench/init.js" <<JS
var php = post.loadPlugin('PluginPHP');
php.phpCgiPath = '$php_cgi';
var pages = '$host/stuff/bench/pages/';
JS
cp "$here/cmd.js" "$host/stuff/bench/cmd.js"
bench_config "$host" "$port" '<post objectName="bench" defDirs="stuff@bench"><handlers init="init.js" cmd="cmd.js"/></post>'
bench_start "$host"
bench_wait "$host" "http://127.0.0.1:$port/bench/page.php" 200

# Python runs CGI programs from cgi-bin/; the program hands the same page to
# php-cgi as the host does, with the variables php-cgi wants of a gateway.
py=$(mktemp -d)
bench_dirs+=("$py")
# Run as root, the handler runs CGI programs as nobody.
chmod 755 "$py"
mkdir -p "$py/cgi-bin"
cp "$here/page.php" "$py/page.php"
cat > "$py/cgi-bin/page.cgi" <<SH
#!/bin/sh
REDIRECT_STATUS=200 SCRIPT_FILENAME=$py/page.php exec $php_cgi
SH
chmod 755 "$py/cgi-bin/page.cgi"
(cd "$py" && exec python3 -m http.server --cgi --bind 127.0.0.1 "$((port + 1))" > "$py/server.out" 2>&1) &
bench_pids+=("$!")
bench_wait "$py" "http://127.0.0.1:$((port + 1))/cgi-bin/page.cgi" 200

rate() {
    wrk -t 2 -c "$connections" -d "${duration}s" "$1" | awk '/Requests\/sec/ { print $2 }'
}

host_rates=()
python_rates=()
for round in $(seq "$rounds"); do
    host_rates+=("$(rate "http://127.0.0.1:$port/bench/page.php?name=vorn")")
    python_rates+=("$(rate "http://127.0.0.1:$((port + 1))/cgi-bin/page.cgi?name=vorn")")
    echo "round $round: host ${host_rates[-1]} pages/s, python ${python_rates[-1]} pages/s"
done

python3 - "${host_rates[*]}" "${python_rates[*]}" <<'PY'
import statistics, sys
host = [float(v) for v in sys.argv[1].split()]
python = [float(v) for v in sys.argv[2].split()]
ratios = [h / p for h, p in zip(host, python)]
print("| small PHP page | pages/s (median) |")
print("|---|---|")
print(f"| Vorn PHP runner | {statistics.median(host):.0f} |")
print(f"| python3 CGIHTTPRequestHandler | {statistics.median(python):.0f} |")
print(f"| ratio Vorn / Python (median of rounds) | {statistics.median(ratios):.2f} |")
PY
