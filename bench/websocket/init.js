// The script's side: a WebSocket server of the network plug-in that echoes
// every message to the connection it came from, on a port the system picks
// and the log tells.
post.loadPlugin('PluginNetwork');
var ws = new VORNWebSocketServer('bench');
ws.listen_addr = '127.0.0.1';
ws.listen_port = 0;
ws.readyRead.connect(function (message, client) { ws.sendClient(message, client); });
if (ws.serverStart())
    post.log('w', 'bench WebSocket server listening on ' + ws.listen_port);
