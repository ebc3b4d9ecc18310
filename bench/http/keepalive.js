// COUNT requests one after the other on one keep-alive connection, each
// sent only when the answer before it is complete, with the head a kind of
// client sends: keepalive.js PORT PATH COUNT KIND. KIND "wrk" sends a Host
// header alone, as wrk does; "curl" the three lines of curl; "browser" the
// eleven of a page's script fetching JSON in a browser. Exits non-zero when
// an answer is not 200.
var net = require('net');
var eachAnswer = require('./answers.js').eachAnswer;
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
var answered = 0;

socket.setNoDelay(true);
socket.on('connect', function () { socket.write(request); });
eachAnswer(socket, function () {
    if (++answered === count) {
        socket.end();
        return false;
    }
    socket.write(request);
    return true;
});
