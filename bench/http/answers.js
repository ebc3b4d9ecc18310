// What the HTTP benches' own clients share.
// The length of the first whole answer in `bytes`, its status in `status`;
// 0 while incomplete.
exports.answerLength = function (bytes, status) {
    var end = bytes.indexOf('\r\n\r\n');
    if (end < 0)
        return 0;
    var head = bytes.subarray(0, end).toString('latin1');
    status.code = Number(head.split(' ')[1]);
    var length = /\r\ncontent-length: *(\d+)/i.exec(head);
    var whole = end + 4 + (length ? Number(length[1]) : 0);
    return bytes.length >= whole ? whole : 0;
};

// Calls `answered` for each whole answer that comes on `socket`, until it
// returns false; exits non-zero on an answer that is not 200 and on an error.
exports.eachAnswer = function (socket, answered) {
    var received = Buffer.alloc(0);
    socket.on('data', function (chunk) {
        received = Buffer.concat([received, chunk]);
        var status = {};
        var length;
        while ((length = exports.answerLength(received, status)) > 0) {
            if (status.code !== 200) {
                console.error('answer ' + status.code);
                process.exit(1);
            }
            received = received.subarray(length);
            if (answered() === false)
                return;
        }
    });
    socket.on('error', function (error) {
        console.error(error.message);
        process.exit(1);
    });
};
