// A client of both servers: node client.js URL KIND COUNT SIZE WINDOW opens
// one connection with the ws package, keeps WINDOW messages of SIZE (text
// or bytes) in flight until COUNT have come back, and prints
// {"ms": ..., "check": ...} (check: the bytes echoed). Started by
// clients.js, it says when it is connected, starts when told and reports
// to it instead.
'use strict';
var WebSocket = require('ws');

var url = process.argv[2], kind = process.argv[3];
var count = Number(process.argv[4]), size = Number(process.argv[5]), windowSize = Number(process.argv[6]);
var payload = kind === 'text' ? 'x'.repeat(size) : Buffer.alloc(size, 0x5a);
var driven = typeof process.send === 'function';

var ws = new WebSocket(url);
var sent = 0, received = 0, bytes = 0, start;

function send() {
    ++sent;
    ws.send(payload, {binary: kind !== 'text'});
}

function go() {
    start = process.hrtime.bigint();
    while (sent < Math.min(windowSize, count))
        send();
}

function finish() {
    var answer = {ms: Number(process.hrtime.bigint() - start) / 1e6, check: bytes};
    if (driven) {
        process.send(answer);
        process.disconnect();
    } else {
        console.log(JSON.stringify(answer));
    }
    ws.close();
}

ws.on('message', function (data, isBinary) {
    if (!isBinary && data.toString() === 'Hello, world!')
        return;
    bytes += data.length;
    if (++received === count) {
        finish();
        return;
    }
    if (sent < count)
        send();
});
ws.on('open', function () {
    if (!driven) {
        go();
        return;
    }
    process.once('message', go);
    process.send({ready: true});
});
ws.on('error', function (e) {
    console.error(String(e));
    process.exit(1);
});
