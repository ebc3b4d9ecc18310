// Reads "op side ms check" lines and prints each figure, the medians and
// the median ratio host / Node per operation; the argument names the size.
var lines = require('fs').readFileSync(0, 'utf8').trim().split('\n');
var runs = {};
lines.forEach(function (line) {
    var f = line.split(' ');
    var op = runs[f[0]] = runs[f[0]] || { host: [], node: [], checks: {} };
    op[f[1]].push(Number(f[2]));
    op.checks[f[1]] = f[3];
});

var median = require('./stats.js').median;

var size = process.argv[2] || '';
console.log('| operation (' + size + ') | host runs (ms) | Node.js runs (ms) | host median | Node.js median | ratio host / Node.js |');
console.log('|---|---|---|---|---|---|');
Object.keys(runs).forEach(function (name) {
    var op = runs[name];
    if (op.checks.host !== op.checks.node)
        console.log('checksums differ for ' + name + ': ' + op.checks.host + ' / ' + op.checks.node);
    var h = median(op.host), n = median(op.node);
    console.log('| ' + name + ' | ' + op.host.map(Math.round).join(' ') + ' | '
                + op.node.map(function (v) { return v.toFixed(1); }).join(' ') + ' | ' + h.toFixed(0) + ' | '
                + n.toFixed(1) + ' | ' + (h / n).toFixed(2) + ' |');
});
