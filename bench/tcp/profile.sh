#!/usr/bin/env bash
# Instructions the script client and server of run.sh spend per framed round
# trip, under callgrind: for each operation two runs of one round, FEW and
# MANY round trips (default 2000 and 12000), and the difference of their
# totals over MANY - FEW, so that start and end fall out. Unlike the bench's
# rates, the counts stay put while a shared machine changes speed. Node.js
# runs as in the bench, untraced. CASES (text bytes), TOP: how many of the
# functions with the most own instructions to print from the larger run
# (default 0), OUT (a folder that keeps each operation's dumps).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${VORN_BUILD_DIR:-$root/build}
few=${FEW:-2000}
many=${MANY:-12000}
top=${TOP:-0}
keep=${OUT:-}

command -v valgrind > /dev/null || { echo "profile.sh needs valgrind" >&2; exit 1; }
bash "$root/scripts/deps.sh" bench
[ -f "$build/build.ninja" ] || bash "$root/scripts/build.sh"
cmake --build "$build" --target vorn_netbench > /dev/null
dumps=$(mktemp -d)
trap 'rm -rf "$dumps"' EXIT

# total CASE COUNT DUMP: the instructions of one round of COUNT trips.
total() {
    ROUNDS=1 CASES="^$1\$" COUNT="$2" valgrind --tool=callgrind --callgrind-out-file="$3" \
        "$build/tests/vorn_netbench" "$here/echo.js" > /dev/null 2>&1
    sed -n 's/^totals: \([0-9]*\).*/\1/p' "$3"
}

echo "| operation | instructions per round trip |"
echo "|---|---|"
for kind in ${CASES:-text bytes}; do
    small=$(total "$kind" "$few" "$dumps/$kind.few")
    large=$(total "$kind" "$many" "$dumps/$kind.many")
    echo "| $kind | $(((large - small) / (many - few))) |"
    [ -z "$keep" ] || cp "$dumps/$kind.many" "$keep/callgrind_$kind.out"
    if [ "$top" -gt 0 ]; then
        callgrind_annotate --threshold=100 "$dumps/$kind.many" 2> /dev/null \
            | grep -E '^ *[0-9,]+ \( ?[0-9]+\.[0-9]+%\)  ' | grep -v 'PROGRAM TOTALS' | head -n "$top" || true
    fi
done
