// Reads "case side req/s p50-us p99-us peak-rss-KiB errors user sys" lines
// (user and sys: the server's CPU time per request, hundredths of a µs) and
// prints each case with its medians and the median ratio host / peer,
// then how far the slowest file type of each size lies behind the fastest,
// the 1,000-connection ratio, the memory run and the start time.
// Ratios pair the loads of one round: the two sides of a pair ran one
// right after the other, so a slow spell of the machine hits both.
// Arguments: requests of the memory run, RSS before, highest and after it
// (KiB), the start times in ms separated by blanks, and the file of the
// file types' own rounds ("size round type req/s" lines).
var median = require('../stats.js').median;
var lines = require('fs').readFileSync(0, 'utf8').trim().split('\n');
var cases = {};
lines.forEach(function (line) {
    var f = line.split(' ');
    var c = cases[f[0]] = cases[f[0]] || { sides: {}, order: [] };
    if (!c.sides[f[1]]) {
        c.sides[f[1]] = { rate: [], p50: [], p99: [], user: [], sys: [], rss: 0, errors: 0 };
        c.order.push(f[1]);
    }
    var s = c.sides[f[1]];
    s.rate.push(Number(f[2]));
    s.p50.push(Number(f[3]) / 1000);
    s.p99.push(Number(f[4]) / 1000);
    s.user.push(Number(f[7]) / 100);
    s.sys.push(Number(f[8]) / 100);
    s.rss = Math.max(s.rss, Number(f[5]));
    s.errors += Number(f[6]);
});

// The median over the rounds of a[i] / b[i].
function pairedRatio(a, b) {
    return median(a.map(function (v, i) { return v / b[i]; }));
}

var goals = { 'json-d0': 1.3, 'json-d1': 1.0, 'static-4k': 0.8, 'static-1m': 1.0 };
// "static-4k-json" has the goal of "static-4k".
function goalOf(name) {
    return goals[name] || goals[name.replace(/-[a-z]+$/, '')];
}
function ms(v) { return v < 10 ? v.toFixed(2) : v.toFixed(1); }
function side(s) {
    return s.rate.join(' ') + ' | ' + Math.round(median(s.rate)) + ' | ' + ms(median(s.p50)) + ' / '
        + ms(median(s.p99)) + ' | ' + median(s.user).toFixed(1) + ' + ' + median(s.sys).toFixed(1) + ' ('
        + Math.round(median(s.rate) * (median(s.user) + median(s.sys)) / 10000) + ' %) | '
        + (s.rss / 1024).toFixed(1) + (s.errors ? ' | ' + s.errors + ' failed' : ' | 0');
}
console.log('| case | side | req/s runs | req/s median | p50 / p99 ms | CPU µs / request, user + system (CPU busy) | peak RSS MiB | failed | ratio host / peer | goal |');
console.log('|---|---|---|---|---|---|---|---|---|---|');
Object.keys(cases).forEach(function (name) {
    var c = cases[name];
    var host = c.sides.host, peer = c.sides[c.order[0] === 'host' ? c.order[1] : c.order[0]];
    var peerName = c.order.filter(function (n) { return n !== 'host'; })[0];
    var ratio = pairedRatio(host.rate, peer.rate).toFixed(2);
    var goal = goalOf(name) ? '≥ ' + goalOf(name) : '';
    console.log('| ' + name + ' | host | ' + side(host) + ' | ' + ratio + ' | ' + goal + ' |');
    console.log('| ' + name + ' | ' + peerName + ' | ' + side(peer) + ' | | |');
});
// The file types of one size: the host's median rate of the slowest
// against the fastest, and the same for their ratios to the peer, which the
// machine's changes of speed between cases leave out.
var bySize = {};
Object.keys(cases).forEach(function (name) {
    var m = /^static-([0-9]+k)-([a-z]+)$/.exec(name);
    if (!m)
        return;
    var sides = cases[name].sides;
    (bySize[m[1]] = bySize[m[1]] || []).push({ type: m[2], rate: median(sides.host.rate),
                                             ratio: pairedRatio(sides.host.rate, sides.nginx.rate) });
});
function spread(types, key, text) {
    var sorted = types.slice().sort(function (a, b) { return a[key] - b[key]; });
    var slow = sorted[0], fast = sorted[sorted.length - 1];
    return 'slowest type .' + slow.type + ' ' + text(slow[key]) + ' / fastest .' + fast.type + ' '
        + text(fast[key]) + ': ' + (slow[key] / fast[key]).toFixed(2);
}
function reqs(v) { return Math.round(v) + ' req/s'; }
Object.keys(bySize).forEach(function (size) {
    console.log('\nstatic ' + size + ', the host, medians of the rounds above: ' + spread(bySize[size], 'rate', reqs));
    console.log('static ' + size + ', host / nginx: '
        + spread(bySize[size], 'ratio', function (v) { return v.toFixed(2); }));
});
// The types' own interleaved rounds: each type's best round, and each
// type's rate against the median of its round, the median over the rounds.
// A slow spell as long as a round lowers every type of it alike, and a
// shorter one one round of a type; a quiet second can still lift a best.
var own = {};
var ownLines = require('fs').readFileSync(process.argv[7], 'utf8').trim();
(ownLines ? ownLines.split('\n') : []).forEach(function (line) {
    var f = line.split(' ');
    var size = own[f[0]] = own[f[0]] || { rounds: {}, best: {} };
    (size.rounds[f[1]] = size.rounds[f[1]] || {})[f[2]] = Number(f[3]);
    size.best[f[2]] = Math.max(size.best[f[2]] || 0, Number(f[3]));
});
function asTypes(map) {
    return Object.keys(map).map(function (type) { return { type: type, rate: map[type] }; });
}
// The twin, the .html file under a second name, is left out of the types.
function withoutTwin(types) {
    return types.filter(function (t) { return t.type !== 'twin'; });
}
Object.keys(own).forEach(function (size) {
    var relative = {};
    Object.keys(own[size].rounds).forEach(function (round) {
        var rates = own[size].rounds[round];
        var middle = median(Object.keys(rates).map(function (type) { return rates[type]; }));
        Object.keys(rates).forEach(function (type) { (relative[type] = relative[type] || []).push(rates[type] / middle); });
    });
    Object.keys(relative).forEach(function (type) { relative[type] = median(relative[type]); });
    console.log('static ' + size + ', the host, best of its types\' interleaved rounds: '
        + spread(withoutTwin(asTypes(own[size].best)), 'rate', reqs));
    console.log('static ' + size + ', the host, against each interleaved round\'s median: '
        + spread(withoutTwin(asTypes(relative)), 'rate', function (v) { return v.toFixed(3); }) + ' (goal ≥ 0.90)');
    if (relative.twin && relative.html)
        console.log('static ' + size + ', the same .html text under two names, against each round\'s median: '
            + relative.html.toFixed(3) + ' and ' + relative.twin.toFixed(3) + ': '
            + (Math.min(relative.html, relative.twin) / Math.max(relative.html, relative.twin)).toFixed(2) + ' (the noise)');
});
// Each of 64 connections waits for its answer at least the default delay of
// 1 ms, in the JSON case and for every file: the host cannot pass 64
// answers a millisecond there.
function ceiling(name, peer) {
    if (cases[name])
        console.log(name + ': 64 connections, each answer 1 ms after its request: at most 64000 req/s; ' + peer
            + ' served ' + Math.round(median(cases[name].sides[peer].rate)) + ' req/s');
}
console.log('');
ceiling('json-d1', 'node');
ceiling('static-4k-html', 'nginx');
// The spread of the rounds' ratios tells a run on a loaded machine, whose
// rounds scatter, from a host that is slow at 1,000 connections, whose
// rounds lie low together.
if (cases['json-d1-c1000'] && cases['json-d1']) {
    var many = cases['json-d1-c1000'].sides.host.rate, few = cases['json-d1'].sides.host.rate;
    var rounds = many.map(function (v, i) { return v / few[i]; }).sort(function (x, y) { return x - y; });
    console.log('\nhost at 1,000 connections / host at 64: ' + median(rounds).toFixed(2) + ' (goal ≥ 0.8); rounds min '
        + rounds[0].toFixed(2) + ', median ' + median(rounds).toFixed(2) + ', max ' + rounds[rounds.length - 1].toFixed(2)
        + ': ' + rounds.map(function (v) { return v.toFixed(2); }).join(' '));
}
var a = process.argv.slice(2);
console.log('memory over ' + a[0] + ' requests (delayAnsMs 0): RSS ' + (a[1] / 1024).toFixed(1) + ' MiB after warm-up, '
    + (a[2] / 1024).toFixed(1) + ' MiB at most, ' + (a[3] / 1024).toFixed(1) + ' MiB at the end');
var starts = a[4].split(' ').map(Number);
console.log('start to "инициализация завершена", one post: ' + starts.join(' ') + ' ms, median '
    + median(starts).toFixed(1) + ' ms (goal < 20)');
