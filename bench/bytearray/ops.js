// The operations both sides time over 1 MiB, in ECMAScript 5. Each side
// supplies the byte helpers in its own idiom (ByteArray in the host,
// Buffer in Node.js); each operation returns a check both sides agree on.
var SIZE = 1048576;
var CHUNK = 1024;
var PATTERN = [0xFF, 0xFE, 0xFD, 0xFC];

var OPS = {
    // 1024 appends of 1 KiB.
    append: function () {
        return appendChunks(filled(CHUNK, 0x41), SIZE / CHUNK);
    },
    // A pattern at the very end, found 100 times.
    indexOf: function () {
        var bytes = withPatternAtEnd(SIZE);
        var at = -1;
        for (var r = 0; r < 100; ++r)
            at = find(bytes, PATTERN);
        return at;
    },
    toHex: function () {
        return hexOf(filled(SIZE, 0xA5)).length;
    },
    // "0xA5 0xA5 ...", the form device logs print.
    hexWords: function () {
        return hexWordsOf(filled(SIZE, 0xA5)).length;
    },
    // The same text through the host's routine that takes any byte source.
    jsextPrintHex: function () {
        return routineHexWordsOf(filled(SIZE, 0xA5)).length;
    },
    crc16: function () {
        return crc16Of(filled(SIZE, 0x31));
    },
    // The same CRC through the host's routine that takes any byte source.
    jsextCrc16: function () {
        return routineCrc16Of(filled(SIZE, 0x31));
    }
};

function runOp(name) {
    var started = now();
    var check = OPS[name]();
    return { ms: now() - started, check: String(check) };
}
