// Node's side: a ws server that echoes every message as it came, text as
// text and bytes as bytes. node server.js PORT
'use strict';
var WebSocket = require('ws');

var server = new WebSocket.Server({host: '127.0.0.1', port: Number(process.argv[2])});
server.on('connection', function (socket) {
    socket.on('message', function (data, isBinary) { socket.send(data, {binary: isBinary}); });
});
