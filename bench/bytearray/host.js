// The post's side: ByteArray.

function filled(size, byte) {
    return new ByteArray().fill(byte, size);
}

function appendChunks(chunk, times) {
    var bytes = new ByteArray();
    for (var i = 0; i < times; ++i)
        bytes.append(chunk);
    return bytes.length;
}

function withPatternAtEnd(size) {
    var bytes = filled(size - PATTERN.length, 0x41);
    return bytes.append(PATTERN);
}

function find(bytes, pattern) {
    return bytes.indexOf(pattern);
}

function hexOf(bytes) {
    return bytes.toHex(true, '');
}

function hexWordsOf(bytes) {
    return bytes.toHex();
}

function routineHexWordsOf(bytes) {
    return jsext.printHex(bytes);
}

function crc16Of(bytes) {
    var crc = bytes.crc16();
    return crc[0] | (crc[1] << 8);
}

function routineCrc16Of(bytes) {
    var crc = jsext.crc16(bytes);
    return crc[0] | (crc[1] << 8);
}
