// Reads the "op side ms check" lines of a run and prints, for each pair of
// operations, the time of the first against the second on the same side:
// the median of the per-round ratios, so both come from one run.
var median = require('./stats.js').median;

// The pairs come from a JSON file: [[operation, set against, label, goal], ...].
var PAIRS = JSON.parse(require('fs').readFileSync(process.argv[2], 'utf8'));

var times = {};
require('fs').readFileSync(0, 'utf8').trim().split('\n').forEach(function (line) {
    var f = line.split(' ');
    var key = f[0] + ' ' + f[1];
    (times[key] = times[key] || []).push(Number(f[2]));
});

function ratio(side, pair) {
    var a = times[pair[0] + ' ' + side], b = times[pair[1] + ' ' + side];
    if (!a || !b)
        return NaN;
    return median(a.map(function (t, i) { return t / Math.max(b[i], 0.001); }));
}

console.log('');
console.log('| same engine, same run | host ratio | goal | Node.js ratio |');
console.log('|---|---|---|---|');
PAIRS.forEach(function (pair) {
    if (!times[pair[0] + ' host'])
        return;
    console.log('| ' + pair[2] + ' | ' + ratio('host', pair).toFixed(2) + ' | ≤ ' + pair[3] + ' | '
                + ratio('node', pair).toFixed(2) + ' |');
});
