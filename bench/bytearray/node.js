// Node's side: Buffer, as a Node.js program would use it; node bench.js
// NAME prints the same record. Node has no CRC-16 of its own, so the
// usual table-driven one is written out.
function now() {
    return Number(process.hrtime.bigint()) / 1e6;
}

function filled(size, byte) {
    return Buffer.alloc(size, byte);
}

function appendChunks(chunk, times) {
    var parts = [];
    for (var i = 0; i < times; ++i)
        parts.push(chunk);
    return Buffer.concat(parts).length;
}

function withPatternAtEnd(size) {
    return Buffer.concat([filled(size - PATTERN.length, 0x41), Buffer.from(PATTERN)]);
}

function find(bytes, pattern) {
    return bytes.indexOf(Buffer.from(pattern));
}

function hexOf(bytes) {
    return bytes.toString('hex');
}

var HEX_WORDS = (function () {
    var words = [];
    for (var n = 0; n < 256; ++n)
        words.push('0x' + (n < 16 ? '0' : '') + n.toString(16).toUpperCase());
    return words;
})();

function hexWordsOf(bytes) {
    var words = new Array(bytes.length);
    for (var i = 0; i < bytes.length; ++i)
        words[i] = HEX_WORDS[bytes[i]];
    return words.join(' ');
}

var CRC_TABLE = (function () {
    var table = new Uint16Array(256);
    for (var n = 0; n < 256; ++n) {
        var c = n;
        for (var k = 0; k < 8; ++k)
            c = c & 1 ? (c >>> 1) ^ 0xA001 : c >>> 1;
        table[n] = c;
    }
    return table;
})();

function crc16Of(bytes) {
    var crc = 0xFFFF;
    for (var i = 0; i < bytes.length; ++i)
        crc = (crc >>> 8) ^ CRC_TABLE[(crc ^ bytes[i]) & 0xFF];
    return crc;
}

// Node has no routines apart from the methods: the same loops.
var routineCrc16Of = crc16Of;
var routineHexWordsOf = hexWordsOf;

process.stdout.write(JSON.stringify(runOp(process.argv[2])) + '\n');
