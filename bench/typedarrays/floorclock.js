// floor.sh's table by the clock: reads the rows ("label|ours floor own")
// on standard input and the "round operation nanoseconds" lines of the
// file named, and prints nanoseconds per element, each the median of the
// rounds, with the medians of the rounds' ratios.
var fs = require('fs');
var median = require('../stats.js').median;

var elements = Number(process.argv[2]);
var times = {};
fs.readFileSync(process.argv[3], 'utf8').trim().split('\n').forEach(function (line) {
    var f = line.split(' ');
    (times[f[1]] = times[f[1]] || [])[Number(f[0]) - 1] = Number(f[2]) / elements;
});

function ratios(a, b) {
    return median(times[a].map(function (t, i) { return t / times[b][i]; }));
}

console.log('| ' + elements + ' elements, nanoseconds per element | ours | engine\'s floor | engine\'s own | ours / floor | ours / own |');
console.log('|---|---|---|---|---|---|');
fs.readFileSync(0, 'utf8').trim().split('\n').forEach(function (row) {
    var label = row.split('|')[0];
    var ops = row.split('|')[1].split(' ');
    console.log('| ' + label + ' (' + ops.join(', ') + ') | '
                + ops.map(function (op) { return median(times[op]).toFixed(1); }).join(' | ') + ' | '
                + ratios(ops[0], ops[1]).toFixed(2) + ' | ' + ratios(ops[0], ops[2]).toFixed(2) + ' |');
});
