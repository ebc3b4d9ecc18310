// Milliseconds from exec of the host to the server's "инициализация
// завершена" line on standard output (the post's own line of that text
// comes first): start.js PROGRAM prints the figure and stops the host.
var spawn = require('child_process').spawn;
var marker = 'инициализация завершена';
var started = process.hrtime.bigint();
var child = spawn(process.argv[2], ['-e'], { stdio: ['ignore', 'pipe', 'ignore'] });
var seen = '';
child.stdout.on('data', function (chunk) {
    if (child.killed)
        return;
    seen += chunk.toString();
    if (seen.split(marker).length < 3)
        return;
    console.log((Number(process.hrtime.bigint() - started) / 1e6).toFixed(1));
    child.removeAllListeners('exit');
    child.kill();
});
child.on('exit', function () {
    console.error('the host ended before its start was complete:\n' + seen);
    process.exit(1);
});
