// Milliseconds from exec of the host to the server's "инициализация
// завершена" line on standard output (the post's own line of that text
// comes first): start.js PROGRAM prints the figure and stops the host.
// A shell writes the clock right before it executes the program, so the
// figure leaves out Node.js's own fork, which takes from 2 to over 20 ms on
// a busy machine and is no part of the host's start.
// With START_DETAIL=1 the line also holds what the host had spent by then:
// its CPU milliseconds over all its threads and its page faults, which tell
// a start that waits from one that computes.
var fs = require('fs');
var spawn = require('child_process').spawn;
var marker = 'инициализация завершена';
var child = spawn('bash', ['-c', 'printf "%s\\n" "$EPOCHREALTIME" >&2; exec "$0" -e', process.argv[2]],
                  { stdio: ['ignore', 'pipe', 'pipe'] });
var seen = '';
var errors = '';

// The shell's clock, in milliseconds: Date.now() counts whole ones and
// Node.js's time origin may lie some off it, so the monotonic clock is
// pinned once to the moment Date.now() steps.
var nowMs = (function () {
    var before = Date.now();
    var step;
    while ((step = Date.now()) === before) {}
    var pinned = process.hrtime.bigint();
    return function () {
        return step + Number(process.hrtime.bigint() - pinned) / 1e6;
    };
})();

// The shell's clock line, in milliseconds.
function execMs() {
    return Number(errors.slice(0, errors.indexOf('\n')).replace(',', '.')) * 1000;
}

// CPU nanoseconds of each thread (schedstat) and the process's minor and
// major faults (stat, after the parenthesised name).
function spent(pid) {
    var cpuNs = 0;
    fs.readdirSync('/proc/' + pid + '/task').forEach(function (task) {
        cpuNs += Number(fs.readFileSync('/proc/' + pid + '/task/' + task + '/schedstat', 'utf8').split(' ')[0]);
    });
    var stat = fs.readFileSync('/proc/' + pid + '/stat', 'utf8');
    var fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return (cpuNs / 1e6).toFixed(1) + ' ' + (Number(fields[7]) + Number(fields[9]));
}

child.stderr.on('data', function (chunk) {
    if (errors.indexOf('\n') < 0)
        errors += chunk.toString();
});
child.stdout.on('data', function (chunk) {
    if (child.killed)
        return;
    seen += chunk.toString();
    if (seen.split(marker).length < 3)
        return;
    var line = (nowMs() - execMs()).toFixed(1);
    if (process.env.START_DETAIL === '1')
        line += ' ' + spent(child.pid);
    console.log(line);
    child.removeAllListeners('exit');
    child.kill();
});
child.on('exit', function () {
    console.error('the host ended before its start was complete:\n' + seen);
    process.exit(1);
});
