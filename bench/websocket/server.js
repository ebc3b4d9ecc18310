// Node's side: a ws server that echoes every message as it came, text as
// text and bytes as bytes, on a port the system picks: node server.js
// prints "listening on PORT".
'use strict';
var WebSocket = require('ws');

var server = new WebSocket.Server({host: '127.0.0.1', port: 0}, function () {
    console.log('listening on ' + server.address().port);
});
server.on('connection', function (socket) {
    socket.on('message', function (data, isBinary) { socket.send(data, {binary: isBinary}); });
});
