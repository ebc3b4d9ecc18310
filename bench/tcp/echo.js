// Node's side: a net server and a net client in one process echo framed
// messages over loopback, as the script server and client do: the server
// reads each frame (length, flags, checksum, crypt flag, a text or byte
// array value) and frames the value again. node echo.js text COUNT SIZE
// or node echo.js bytes COUNT SIZE prints {"ms": ..., "check": ...}.
'use strict';
var net = require('net');

var kind = process.argv[2], count = Number(process.argv[3]), size = Number(process.argv[4]);

// CRC-16 of ISO 3309 (X.25), the frame's checksum.
var CRC = (function () {
    var table = new Uint16Array(256);
    for (var n = 0; n < 256; ++n) {
        var c = n;
        for (var k = 0; k < 8; ++k)
            c = c & 1 ? (c >>> 1) ^ 0x8408 : c >>> 1;
        table[n] = c;
    }
    return table;
})();

function checksum(buffer, start) {
    var crc = 0xffff;
    for (var i = start; i < buffer.length; ++i)
        crc = (crc >>> 8) ^ CRC[(crc ^ buffer[i]) & 0xff];
    return ~crc & 0xffff;
}

// A frame with the header extension: the value is a text (QString, UTF-16)
// or a byte array, written as Qt's data stream writes a QVariant.
function frame(value) {
    var text = typeof value === 'string';
    var body = text ? Buffer.from(value, 'utf16le').swap16() : value;
    var out = Buffer.alloc(12 + 9 + body.length);
    out.writeUInt32BE(0, 0);
    out.writeUInt32BE(out.length, 4);
    out[8] = 2;
    out[11] = 0;
    out.writeUInt32BE(text ? 10 : 12, 12);
    out[16] = 0;
    out.writeUInt32BE(body.length, 17);
    body.copy(out, 21);
    out.writeUInt16BE(checksum(out, 11), 9);
    return out;
}

function value(buffer) {
    if (buffer.readUInt16BE(9) !== checksum(buffer, 11))
        throw new Error('checksum');
    var length = buffer.readUInt32BE(17);
    var body = buffer.subarray(21, 21 + length);
    return buffer.readUInt32BE(12) === 10 ? Buffer.from(body).swap16().toString('utf16le') : Buffer.from(body);
}

// Calls each whole frame of the stream with its bytes.
function frames(onFrame) {
    var pending = Buffer.alloc(0);
    return function (chunk) {
        pending = pending.length ? Buffer.concat([pending, chunk]) : chunk;
        while (pending.length >= 8) {
            var length = pending.readUInt32BE(4);
            if (pending.length < length)
                break;
            onFrame(pending.subarray(0, length));
            pending = pending.subarray(length);
        }
    };
}

var payload = kind === 'text' ? 'x'.repeat(size) : Buffer.alloc(size, 0x5a);
var server = net.createServer(function (socket) {
    socket.setNoDelay(true);
    socket.on('data', frames(function (bytes) { socket.write(frame(value(bytes))); }));
});
server.listen(0, '127.0.0.1', function () {
    var client = net.connect(server.address().port, '127.0.0.1');
    client.setNoDelay(true);
    var left = count, received = 0, start;
    client.on('data', frames(function (bytes) {
        received += value(bytes).length;
        if (--left > 0) {
            client.write(frame(payload));
            return;
        }
        var ms = Number(process.hrtime.bigint() - start) / 1e6;
        console.log(JSON.stringify({ms: ms, check: received}));
        client.destroy();
        server.close();
    }));
    client.on('connect', function () {
        start = process.hrtime.bigint();
        client.write(frame(payload));
    });
});
