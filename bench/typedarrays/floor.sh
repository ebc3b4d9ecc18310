#!/usr/bin/env bash
# What the engine itself costs against the typed arrays, in instructions
# per element under callgrind, all in one real post's engine (floor.cpp):
# an index read and write of a script class that answers a constant, a
# method that reads only what a DataView getter reads (on a QObject's
# wrapper, as a DataView is, and on a plain object), native functions that
# return their argument or a constant, and a script callback called from
# native code per element or from a script loop through call, and a script
# loop that calls back for numbers handed over from native code in the
# cheapest form (and hands map's results back), each beside the typed
# array's or DataView's operation and the engine's Array or built-in.
# ELEMENTS (default 100000) sets the elements per operation. CLOCK=1 times
# the same operations by the clock instead, natively, in ROUNDS (default 5)
# processes one after the other: nanoseconds per element, each the median
# of its rounds, and the medians of the rounds' ratios (ELEMENTS default
# 1000000 then).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../hostlib.sh"
clock=${CLOCK:-}
elements=${ELEMENTS:-$([ -n "$clock" ] && echo 1000000 || echo 100000)}
[ -n "$clock" ] || command -v valgrind > /dev/null || { echo "floor.sh needs valgrind" >&2; exit 1; }
[ -f "$bench_build/build.ninja" ] || bash "$bench_root/scripts/build.sh"
cmake --build "$bench_build" --target vorn_typedfloor > /dev/null

work=$(mktemp -d)
bench_dirs+=("$work")
{ echo "ELEMENTS = $elements;"; cat "$here/floorops.js"; } > "$work/floorops.js"
rows=(
    "index read|readTyped readConstant readArray"
    "index write|writeTyped writeConstant writeArray"
    "forEach|forEachTyped callEach forEachArray"
    "forEach, against a script loop through call|forEachTyped scriptCallEach forEachArray"
    "forEach, against a plain call over elements handed over|forEachTyped handedCallEach forEachArray"
    "reduce|reduceTyped callEach reduceArray"
    "reduce, against a plain call over elements handed over|reduceTyped handedCallEach reduceArray"
    "the hand-over alone, against the Array's whole reduce|handOverOnly handOverOnly reduceArray"
    "map|mapTyped callEach mapArray"
    "map, against the same with results handed back|mapTyped handedMapEach mapArray"
    "DataView getInt32|getInt32 wrapperAccessorCall builtinCall"
    "DataView setInt32|setInt32 wrapperAccessorCall builtinCall"
    "the getter's reads on a plain object|accessorCall accessorCall builtinCall"
    "a native function that returns its argument|identityCall identityCall builtinCall"
    "a native function that reads nothing|constantCall constantCall builtinCall"
)
ops=$(printf '%s\n' "${rows[@]}" | cut -d'|' -f2 | tr ' ' '\n' | sort -u | tr '\n' ' ')
if [ -n "$clock" ]; then
    for round in $(seq "${ROUNDS:-5}"); do
        (cd "$work" && "$bench_build/tests/vorn_typedfloor" "$here/ops.js" "$work/floorops.js" $ops 2> /dev/null) \
            | awk -v round="$round" '{ print round, $1, $3 }' >> "$work/times"
    done
    printf '%s\n' "${rows[@]}" | node "$here/floorclock.js" "$elements" "$work/times"
    exit 0
fi
(cd "$work" && valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$work/cg" \
    "$bench_build/tests/vorn_typedfloor" "$here/ops.js" "$work/floorops.js" $ops > "$work/checks" 2> "$work/valgrind")
declare -A per
for dump in "$work"/cg.*; do
    name=$(sed -n 's/^desc: Trigger: Client Request: //p' "$dump")
    [ -n "$name" ] || continue
    per[$name]=$(($(sed -n 's/^totals: //p' "$dump") / elements))
done
echo "| $elements elements, instructions per element | ours | engine's floor | engine's own | ours / floor | ours / own |"
echo "|---|---|---|---|---|---|"
for row in "${rows[@]}"; do
    read -r ours floor own <<< "${row#*|}"
    awk -v l="${row%%|*} ($ours, $floor, $own)" -v a="${per[$ours]}" -v b="${per[$floor]}" -v c="${per[$own]}" \
        'BEGIN { printf "| %s | %d | %d | %d | %.2f | %.2f |\n", l, a, b, c, a / b, a / c }'
done
