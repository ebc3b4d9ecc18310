// COUNT requests one after the other on one keep-alive connection, each
// sent only when the answer before it is complete, with the head a kind of
// client sends: keepalive.js PORT PATH COUNT KIND. KIND "wrk" sends a Host
// header alone, as wrk does; "curl" the three lines of curl; "browser" the
// eleven of a page's script fetching JSON in a browser. Exits non-zero when
// an answer is not 200.
var net = require('net');
var port = Number(process.argv[2]);
var path = process.argv[3];
var count = Number(process.argv[4]);
var kind = process.argv[5] || 'wrk';

var heads = {
    wrk: ['Host: 127.0.0.1:' + port],
    curl: ['Host: 127.0.0.1:' + port, 'User-Agent: curl/7.88.1', 'Accept: */*'],
    browser: [
        'Host: 127.0.0.1:' + port,
        'Connection: keep-alive',
        'User-Agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36',
        'Accept: application/json, text/plain, */*',
        'Sec-Fetch-Site: same-origin',
        'Sec-Fetch-Mode: cors',
        'Sec-Fetch-Dest: empty',
        'Referer: http://127.0.0.1:' + port + '/stat/index.html',
        'Accept-Encoding: gzip, deflate, br',
        'Accept-Language: ru-RU,ru;q=0.9,en-US;q=0.8,en;q=0.7',
        'Cookie: theme=dark; lang=ru',
    ],
};
if (!heads[kind]) {
    console.error('unknown kind of head: ' + kind);
    process.exit(2);
}
var request = Buffer.from('GET ' + path + ' HTTP/1.1\r\n' + heads[kind].join('\r\n') + '\r\n\r\n');

var socket = net.connect(port, '127.0.0.1');
var received = Buffer.alloc(0);
var answered = 0;

// The length of the first whole answer in `bytes`, its status in `status`; 0 while incomplete.
function answerLength(bytes, status) {
    var end = bytes.indexOf('\r\n\r\n');
    if (end < 0)
        return 0;
    var head = bytes.subarray(0, end).toString('latin1');
    status.code = Number(head.split(' ')[1]);
    var length = /\r\ncontent-length: *(\d+)/i.exec(head);
    var whole = end + 4 + (length ? Number(length[1]) : 0);
    return bytes.length >= whole ? whole : 0;
}

socket.setNoDelay(true);
socket.on('connect', function () { socket.write(request); });
socket.on('data', function (chunk) {
    received = Buffer.concat([received, chunk]);
    var status = {};
    var length;
    while ((length = answerLength(received, status)) > 0) {
        if (status.code !== 200) {
            console.error('answer ' + status.code + ' to request ' + (answered + 1));
            process.exit(1);
        }
        received = received.subarray(length);
        if (++answered === count) {
            socket.end();
            return;
        }
        socket.write(request);
    }
});
socket.on('error', function (error) {
    console.error(error.message);
    process.exit(1);
});
