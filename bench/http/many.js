// Requests on CONNECTIONS keep-alive connections held open throughout, each
// connection sending its next request once its answer is complete, as wrk
// does: many.js PORT PATH CONNECTIONS WARMUP COUNT ZERO DUMP. WARMUP requests
// first, then the shell command ZERO once every answer of the warm-up came,
// COUNT requests, and DUMP once each of them was answered: the counts in
// between hold the requests alone, without the accepts and closes. Exits
// non-zero when an answer is not 200.
var net = require('net');
var eachAnswer = require('./answers.js').eachAnswer;
var execSync = require('child_process').execSync;
var port = Number(process.argv[2]);
var path = process.argv[3];
var connections = Number(process.argv[4]);
var warmup = Number(process.argv[5]);
var count = Number(process.argv[6]);
var zero = process.argv[7];
var dump = process.argv[8];

var request = Buffer.from('GET ' + path + ' HTTP/1.1\r\nHost: 127.0.0.1:' + port + '\r\n\r\n');
var sockets = [];
var toSend = 0;
var pending = 0;
var phase = 0;
var phases = [
    { count: warmup, then: zero },
    { count: count, then: dump },
];

function send(socket) {
    if (toSend === 0)
        return;
    --toSend;
    ++pending;
    socket.write(request);
}

function startPhase() {
    if (phase === phases.length) {
        sockets.forEach(function (socket) { socket.end(); });
        return;
    }
    toSend = phases[phase].count;
    sockets.forEach(send);
}

function answered(socket) {
    --pending;
    send(socket);
    if (pending > 0 || toSend > 0)
        return;
    execSync(phases[phase].then, { stdio: 'ignore' });
    ++phase;
    startPhase();
}

function open(index) {
    var socket = net.connect(port, '127.0.0.1');
    socket.setNoDelay(true);
    socket.on('connect', function () {
        sockets.push(socket);
        if (index + 1 < connections)
            open(index + 1);
        else
            startPhase();
    });
    eachAnswer(socket, function () { answered(socket); });
}
open(0);
