// The script's side: a WebSocket server of the network plug-in that echoes
// every message to the connection it came from; its port comes first.
post.loadPlugin('PluginNetwork');
var ws = new VORNWebSocketServer('bench');
ws.listen_addr = '127.0.0.1';
ws.listen_port = wsPort;
ws.readyRead.connect(function (message, client) { ws.sendClient(message, client); });
ws.serverStart();
