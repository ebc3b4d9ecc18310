// Several clients of one server at once, each a Node.js process of its own
// running client.js, so that what runs out is the server and not one
// client: node clients.js URL KIND COUNT SIZE WINDOW CLIENTS. All connect
// first and start together, each sending COUNT messages; prints
// {"ms": ..., "check": ...} for the time from the start to the last answer
// and the bytes all of them got back.
'use strict';
var fork = require('child_process').fork;

var clientArguments = process.argv.slice(2, 7), clients = Number(process.argv[7]);
var children = [], ready = 0, done = 0, bytes = 0, start;

function started(message) {
    if (!message.ready || ++ready < clients)
        return;
    start = process.hrtime.bigint();
    children.forEach(function (child) { child.send('go'); });
}

function finished(message) {
    bytes += message.check;
    if (++done === clients)
        console.log(JSON.stringify({ms: Number(process.hrtime.bigint() - start) / 1e6, check: bytes}));
}

for (var i = 0; i < clients; ++i) {
    var child = fork(__dirname + '/client.js', clientArguments);
    child.on('message', function (message) {
        if (message.ready)
            started(message);
        else
            finished(message);
    });
    child.on('exit', function (code) {
        if (code !== 0)
            process.exit(1);
    });
    children.push(child);
}
