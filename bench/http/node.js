// Node.js's side: the same object from the http module; the port is the argument.
var served = 0;
require('http').createServer(function (req, res) {
    var body = JSON.stringify(answerObject(++served));
    res.writeHead(200, { 'Content-Type': 'application/json; charset=UTF-8',
                         'Content-Length': Buffer.byteLength(body) });
    res.end(body);
}).listen(Number(process.argv[2]), '127.0.0.1');
