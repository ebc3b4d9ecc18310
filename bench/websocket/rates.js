// Reads "op side ms check" lines and prints the median messages per second
// of each side and their ratio host / Node.js; the argument is the count.
var median = require('../stats.js').median;
var count = Number(process.argv[2]);
var runs = {};
require('fs').readFileSync(0, 'utf8').trim().split('\n').forEach(function (line) {
    var f = line.split(' ');
    var op = runs[f[0]] = runs[f[0]] || {host: [], node: []};
    op[f[1]].push(count / Number(f[2]) * 1000);
});
console.log('');
console.log('| messages | host messages/s | Node.js messages/s | ratio host / Node.js |');
console.log('|---|---|---|---|');
Object.keys(runs).forEach(function (name) {
    var h = median(runs[name].host), n = median(runs[name].node);
    console.log('| ' + name + ' | ' + h.toFixed(0) + ' | ' + n.toFixed(0) + ' | ' + (h / n).toFixed(2) + ' |');
});
