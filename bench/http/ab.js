// Reads "side path req/s server-us wrk-us" lines of ab.sh, in rounds of
// sides A, B and nginx, and prints per path each side's median rate and
// CPU per request, then the median over the rounds of B / A and B / nginx.
var median = require('../stats.js').median;
var lines = require('fs').readFileSync(0, 'utf8').trim().split('\n');
var paths = {};
lines.forEach(function (line) {
    var f = line.split(' ');
    var p = paths[f[1]] = paths[f[1]] || {};
    var s = p[f[0]] = p[f[0]] || { rate: [], server: [], wrk: [] };
    s.rate.push(Number(f[2]));
    s.server.push(Number(f[3]));
    s.wrk.push(Number(f[4]));
});
function ratio(a, b) {
    return median(a.map(function (v, i) { return v / b[i]; })).toFixed(2);
}
console.log('| path | side | req/s runs | req/s median | server µs / req | wrk µs / req | B / side |');
console.log('|---|---|---|---|---|---|---|');
Object.keys(paths).forEach(function (path) {
    var p = paths[path];
    ['A', 'B', 'nginx'].filter(function (name) { return p[name]; }).forEach(function (name) {
        var s = p[name];
        console.log('| ' + path + ' | ' + name + ' | ' + s.rate.join(' ') + ' | ' + Math.round(median(s.rate)) + ' | '
            + median(s.server).toFixed(1) + ' | ' + median(s.wrk).toFixed(1) + ' | '
            + (name === 'B' ? '' : ratio(p.B.rate, s.rate)) + ' |');
    });
});
