#include <QtTest>

#include "netposthost.h"

// The plug-in's script servers and clients in pairs in one post: what the
// sends of each side deliver to the other, in every payload form. A
// ByteArray goes as its bytes, not as the map of its indices that the
// engine's own conversion makes of it.
class tst_VORNScriptSends : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void delivered_data();
    void delivered();
    void webSocketSendClientAsScriptsSeeIt_data();
    void webSocketSendClientAsScriptsSeeIt();

private:
    QString js(const QString& code) { return m_net.eval(code).toString(); }

    NetPostHost m_net;
};

namespace {

// `got` collects what the server receives, `answers` what the client does;
// `d` is the descriptor of the connected client.
const char kScript[] =
    "var got = [], answers = [], d = -1;"
    "function show(m) { if (typeof m == 'string') return m;"
    "  return m && typeof m.toHex == 'function' ? 'hex:' + m.toHex(true, '').toLowerCase() : JSON.stringify(m); }"
    "var b = new ByteArray(); b.append('AZ');"
    "var h = new ByteArray(); h.fromHex('00ff0a7f80');";

const char kLocalPair[] =
    "var s = new VORNLocalServer('s');"
    "s.connected.connect(function (descriptor) { d = descriptor; });"
    "s.readyRead.connect(function (m, descriptor) { got.push(show(m)); });"
    "var c = new VORNLocalClient('c');"
    "c.readyRead.connect(function (m) { answers.push(show(m)); });";

const char kLocalStart[] = "s.serverStart() && c.connectToServer(s.pipe_fullName, 3000)";

// The server keeps what reaches it framed; a framed client's messages are
// checked by the frame's value.
const char kWebSocketPair[] =
    "var s = new VORNWebSocketServer('s'); s.listen_addr = '127.0.0.1'; s.listen_port = 0;"
    "s.connected.connect(function (descriptor) { d = descriptor; });"
    "s.readyRead.connect(function (m, descriptor) { got.push(show(m)); });"
    "var c = new VORNWebSocketClient('c');"
    "function socketOf(client) {"
    "  return client.findChildren().filter(function (o) { return 'protocolString' in o; })[0]; }";

const char kWebSocketStart[] = "s.serverStart() && c.connectToServer('ws://127.0.0.1:' + s.listen_port + '/', 3000)";

} // namespace

void tst_VORNScriptSends::init()
{
    QVERIFY(m_net.start());
    m_net.eval(QLatin1String(kScript));
}

void tst_VORNScriptSends::cleanup()
{
    m_net.stop();
}

void tst_VORNScriptSends::delivered_data()
{
    QTest::addColumn<QString>("pair");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("send");
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("expected");
    const QString local = QLatin1String(kLocalPair);
    const QString localStart = QLatin1String(kLocalStart);
    const QString answers = QStringLiteral("answers.join('|')");
    const QString got = QStringLiteral("got.join('|')");
    QTest::newRow("local server, all, text") << local << localStart << "s.sendAllClients('всем')" << answers << "всем";
    QTest::newRow("local server, all, bytes") << local << localStart << "s.sendAllClients(b)" << answers << "hex:415a";
    QTest::newRow("local server, all, raw bytes") << local + "s.raw = true; c.raw = true; c.bin = true;" << localStart
                                                  << "s.sendAllClients(b)" << answers << "hex:415a";
    QTest::newRow("local server, one, text") << local << localStart << "s.sendClient('одному', d)" << answers
                                             << "одному";
    QTest::newRow("local server, one, bytes") << local << localStart << "s.sendClient(b, d)" << answers << "hex:415a";
    QTest::newRow("local client") << local << localStart << "c.sendMessage(b); c.sendMessage('x')" << got
                                  << "hex:415a|x";
    // The frame (no header extension) holds a QByteArray value, type 12.
    const QString webSocket = QLatin1String(kWebSocketPair);
    const QString webSocketStart = QLatin1String(kWebSocketStart);
    QTest::newRow("websocket client, raw") << webSocket << webSocketStart << "c.sendMessage(b); c.sendMessage('x')"
                                           << "got.slice(-2).join('|')" << "hex:415a|x";
    QTest::newRow("websocket client, framed") << webSocket + "c.raw = false; c.protoSelf = 0;" << webSocketStart
                                              << "c.sendMessage(b)" << "got.slice(-1).join('|')"
                                              << "hex:0000000000000014000000000c0000000002415a";
    QTest::newRow("websocket socket object, bytes") << webSocket << webSocketStart << "socketOf(c).sendMessage(h)"
                                                    << "got.slice(-1).join('|')" << "hex:00ff0a7f80";
    QTest::newRow("websocket socket object, text") << webSocket << webSocketStart << "socketOf(c).sendMessage('ъ\\n')"
                                                   << "got.slice(-1).join('|')" << "ъ\n";
}

void tst_VORNScriptSends::delivered()
{
    QFETCH(QString, pair);
    QFETCH(QString, start);
    QFETCH(QString, send);
    QFETCH(QString, read);
    QFETCH(QString, expected);
    m_net.eval(pair);
    QVERIFY(m_net.eval(start).toBool());
    QTRY_VERIFY(js(QStringLiteral("String(d)")) != QLatin1String("-1"));
    m_net.eval(send);
    QTRY_COMPARE(js(read), expected);
}

void tst_VORNScriptSends::webSocketSendClientAsScriptsSeeIt_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("delivered");
    QTest::newRow("in order") << "s.sendClient('одному', d) > 0" << "true" << "одному";
    QTest::newRow("a bare number first names no client") << "s.sendClient(d, 'наоборот')" << "0" << "";
    QTest::newRow("bytes") << "s.sendClient(b, d)" << "2" << "hex:415a";
    QTest::newRow("extra arguments left out") << "s.sendClient('x', d, 'y', 5) > 0" << "true" << "x";
    QTest::newRow("unknown descriptor") << "s.sendClient('x', 12345)" << "0" << "";
    QTest::newRow("too few arguments") << "try { s.sendClient('x'); 'sent' } catch (e) { String(e) }"
                                       << "SyntaxError: too few arguments in call to sendClient(); candidates are\n"
                                          "    sendClient(QScriptValue,QScriptValue)"
                                       << "";
    QTest::newRow("taken off the object") << "var f = s.sendClient; f('снят', d) > 0" << "true" << "снят";
    QTest::newRow("called on a plain object") << "s.sendClient.call({}, 'чужой', d) > 0" << "true" << "чужой";
    QTest::newRow("called on another server") << "s.sendClient.call(new VORNWebSocketServer('s2'), 'x', d)" << "0"
                                              << "";
    QTest::newRow("name and text") << "[typeof s.sendClient, s.sendClient.name, String(s.sendClient)].join('|')"
                                   << "function|sendClient|function sendClient() {\n    [native code]\n}" << "";
    QTest::newRow("the same function each time") << "s.sendClient === s.sendClient" << "true" << "";
    QTest::newRow("replaced by the script") << "s.sendClient = function () { return 'own'; }; s.sendClient('x', d)"
                                            << "own" << "";
}

// What a script sees of the server's sendClient: the call, its errors and
// the function itself.
void tst_VORNScriptSends::webSocketSendClientAsScriptsSeeIt()
{
    QFETCH(QString, code);
    QFETCH(QString, result);
    QFETCH(QString, delivered);
    m_net.eval(QLatin1String(kWebSocketPair) + "c.readyRead.connect(function (m) { answers.push(show(m)); });");
    QVERIFY(m_net.eval(QLatin1String(kWebSocketStart)).toBool());
    QTRY_VERIFY(js(QStringLiteral("String(d)")) != QLatin1String("-1"));
    QCOMPARE(js(code), result);
    // A last message behind the one the row sent shows that nothing else came.
    m_net.eval(QStringLiteral("s['sendClient(QScriptValue,QScriptValue)']('end', d)"));
    QTRY_COMPARE(js(QStringLiteral("answers.join('|')")), delivered.isEmpty() ? QStringLiteral("end") : delivered + "|end");
}

QTEST_GUILESS_MAIN(tst_VORNScriptSends)
#include "tst_vornscriptsends.moc"
