/*
 * Starts the service with scripted posts that load the network plug-in, and judges them from
 * outside: by the log lines in the service's output and by what a WebSocket peer in the test
 * process records. In the UDP test the posts only talk to each other; in the WebSocket test
 * TestServer and the script prompt each other message by message. Plug-in, configuration and
 * scripts have to be in place before start(). The checks match the scripts' log texts literally,
 * so the two must change together.
 */
#include <QtTest>

#include <QtWebSockets/QWebSocket>
#include <QtWebSockets/QWebSocketServer>

#include <csignal>

#include "servicetree.h"
#include "vornframing.h"

// Post scripts of the running service using the network plug-in's UDP
// socket and WebSocket client: two posts exchange datagrams, and a post's
// client talks to a WebSocket server of the test.
class tst_NetworkScripts : public QObject
{
    Q_OBJECT
private slots:
    // Each test builds its own ServiceTree, so neither depends on the other having run.
    void udpBetweenPosts();
    void webSocketClientAgainstTestServer();
};

namespace {

// Upper limit of each polling wait in the WebSocket test. The QTRY macros go on as soon as their
// condition holds, so only a failing run takes this long.
constexpr int kWaitMs = 20000;

// The receiving post: answers the sender's port question, logs what comes
// and acknowledges it to the sender's address and port.
const char kUdpReceiver[] = R"(post.loadPlugin('PluginNetwork');
var u = new VORNUdpRecv('ua');
u.cryptPsw = 'общий пароль';
u.crypt = true;
u.readyRead.connect(function (m, host, port) {
    var text = typeof m === 'string' ? 'text ' + m.length + ' ' + m.substring(0, 3) : 'value ' + JSON.stringify(m);
    post.log('i', 'ua got ' + text + ' from ' + host);
    u.sendMessage('ack ' + text.substring(0, 10), host, port);
});
u.bind('127.0.0.1', 0);
post.message.connect(function (data, sender) {
    if (data === 'port?')
        post.send_toPost(u.listen_port, sender);
});
post.log('i', 'ua bound ' + u.isWork);
)";

// A sender: asks the receiver's port, then sends a value and a text long
// enough to travel as fragments.
QString udpSender(const QString& name, const QString& password)
{
    // The two-argument arg() fills both places in one pass, so a password containing %1 would stay
    // as it is. Array(3001).join() yields 3000 characters, one fewer than the array's length.
    return QStringLiteral(R"(post.loadPlugin('PluginNetwork');
var u = new VORNUdpRecv('%1');
u.cryptPsw = '%2';
u.crypt = true;
u.readyRead.connect(function (m) { post.log('i', '%1 got ' + m); });
u.bind('127.0.0.1', 0);
post.message.connect(function (port) {
    u.sendMessage({n: 1, s: 'x'}, '127.0.0.1', port);
    u.sendMessage(new Array(3001).join('ф'), '127.0.0.1', port);
    post.log('i', '%1 sent ' + u.outCount);
});
post.send_toPost('port?', 'ua');
)")
        .arg(name, password);
}

// Greets, sends text, echoes bytes, goes framed on request, and logs how
// the link ends.
const char kClientScript[] = R"(post.loadPlugin('PluginNetwork');
var c = new VORNWebSocketClient('wc');
c.maxFrameSize = 1000;
c.readyRead.connect(function (m) {
    if (typeof m !== 'string') { c.sendMessage(m); return; }
    post.log('i', 'wc got ' + m);
    if (m === 'framed?') { c.raw = false; c.sendMessage({k: 'значение'}); }
});
c.connected.connect(function () { post.log('i', 'wc connected'); c.sendMessage('привет'); });
c.disconnected.connect(function () { post.log('i', 'wc disconnected'); });
post.log('i', 'wc connect ' + c.connectToServer('ws://127.0.0.1:%1'));
)";

// The test's server: records every message, answers the script's text.
struct TestServer
{
    // The handlers capture this and run in the test's thread, so the recorded fields need no lock
    // but change only while the test processes events.
    TestServer()
    {
        QObject::connect(&server, &QWebSocketServer::newConnection, &server, [this] {
            // The server keeps ownership of the socket. A second connection would replace this
            // pointer, so the struct serves one client.
            socket = server.nextPendingConnection();
            QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [this](const QString& text) {
                texts << text;
                if (text == QStringLiteral("привет")) {
                    socket->sendTextMessage(QStringLiteral("echo:") + text);
                    // Binary data reaches the script as something other than a string, which takes
                    // its echo branch.
                    socket->sendBinaryMessage(QByteArray("\x01\x02\x03", 3));
                }
            });
            QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket,
                             [this](const QByteArray& bytes) { binaries << bytes; });
            QObject::connect(socket, &QWebSocket::disconnected, socket, [this] { closeCode = socket->closeCode(); });
        });
    }
    QWebSocketServer server{QStringLiteral("test"), QWebSocketServer::NonSecureMode};
    // Null until the client connects; the test uses it only after a first binary message has
    // arrived.
    QWebSocket* socket = nullptr;
    QStringList texts;
    QList<QByteArray> binaries;
    // No close code is negative, so -1 means the link has not ended yet.
    int closeCode = -1;
};

} // namespace

// ub shares ua's password and uc has another, while both send the same two messages. So any
// difference in what ua delivers comes from the password.
void tst_NetworkScripts::udpBetweenPosts()
{
    ServiceTree tree;
    QVERIFY(tree.isReady());
    QVERIFY(tree.install().copyPlugins({QStringLiteral("libVornPluginNetwork.so")}));
    QVERIFY(tree.writeConfig({ServiceTree::postElement(QStringLiteral("ua")), ServiceTree::postElement(QStringLiteral("ub")),
                              ServiceTree::postElement(QStringLiteral("uc"))}));
    QVERIFY(tree.writeScript(QStringLiteral("ua"), QStringLiteral("init.js"), QString::fromUtf8(kUdpReceiver)));
    QVERIFY(tree.writeScript(QStringLiteral("ub"), QStringLiteral("init.js"), udpSender(QStringLiteral("ub"), QStringLiteral("общий пароль"))));
    QVERIFY(tree.writeScript(QStringLiteral("uc"), QStringLiteral("init.js"), udpSender(QStringLiteral("uc"), QStringLiteral("чужой"))));
    QVERIFY(tree.start());
    // ua cuts its description to ten characters: "text 3000 ффф" becomes "text 3000 ", and the
    // value's becomes "value {"n"". Both acknowledgements therefore still tell which message they
    // answer.
    QVERIFY2(tree.waitFor(QStringLiteral("ub got ack text 3000")), qPrintable(tree.output()));
    QVERIFY2(tree.waitFor(QStringLiteral("ub got ack value")), qPrintable(tree.output()));
    // Waiting for a rejected fragment first shows that uc's traffic did arrive, so the count of
    // two below is not met merely because uc was slow.
    QVERIFY2(tree.waitFor(QStringLiteral("ошибка MAC UDP-фрагмента")), qPrintable(tree.output()));
    const QString out = tree.output();
    QVERIFY2(out.contains(QStringLiteral("ua bound true")), qPrintable(out));
    // outCount goes up by one per message, however many fragments the long text takes.
    QVERIFY2(out.contains(QStringLiteral("ub sent 2")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("ua got value {\"n\":1,\"s\":\"x\"} from 127.0.0.1")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("ua got text 3000 ффф from 127.0.0.1")), qPrintable(out));
    // The other password's messages never reach the script.
    QCOMPARE(out.count(QStringLiteral("ua got ")), 2);
    // Only ua's readyRead handler sends acknowledgements, so a rejected sender hears nothing.
    QVERIFY2(!out.contains(QStringLiteral("uc got")), qPrintable(out));
    QVERIFY(tree.stop(SIGTERM));
}

void tst_NetworkScripts::webSocketClientAgainstTestServer()
{
    // Declared before the tree and so destroyed after it.
    TestServer peer;
    // Port 0 lets the system pick a free port; listening has to come first because the script
    // below carries the chosen number.
    QVERIFY(peer.server.listen(QHostAddress::LocalHost, 0));
    ServiceTree tree;
    QVERIFY(tree.isReady());
    QVERIFY(tree.install().copyPlugins({QStringLiteral("libVornPluginNetwork.so")}));
    QVERIFY(tree.writeConfig({ServiceTree::postElement(QStringLiteral("wc"))}));
    QVERIFY(tree.writeScript(QStringLiteral("wc"), QStringLiteral("init.js"),
                             QString::fromUtf8(kClientScript).arg(peer.server.serverPort())));
    QVERIFY(tree.start());
    // The first binary message is the script's echo of the three bytes, which the server sends
    // only after the greeting. Once it is here, the socket is set and both texts have been
    // recorded.
    QTRY_VERIFY2_WITH_TIMEOUT(peer.binaries.size() == 1, qPrintable(tree.output()), kWaitMs);
    QCOMPARE(peer.binaries.at(0), QByteArray("\x01\x02\x03", 3));
    // The script sends only the greeting; the text before it comes from the client itself.
    QCOMPARE(peer.texts, (QStringList{QStringLiteral("Hello, world!"), QStringLiteral("привет")}));

    // Makes the script switch raw off, so its next message arrives as a binary frame instead of
    // plain text.
    peer.socket->sendTextMessage(QStringLiteral("framed?"));
    QTRY_VERIFY2_WITH_TIMEOUT(peer.binaries.size() == 2, qPrintable(tree.output()), kWaitMs);
    VornFraming reader;
    const VornFraming::Decoded decoded = reader.decode(peer.binaries.at(1), VornFraming::DecryptFailure::Drop);
    // The decoder is given this single WebSocket message, so the whole frame must be in it.
    QCOMPARE(decoded.outcome, VornFraming::Decoded::Message);
    QCOMPARE(decoded.value.toMap().value(QStringLiteral("k")).toString(), QStringLiteral("значение"));

    // Over the client's limit: it closes with 1009 and tells the script.
    peer.socket->sendTextMessage(QString(2000, QLatin1Char('x')));
    // 2000 one-byte characters exceed the script's maxFrameSize of 1000; 1009 is the WebSocket
    // code for a message too big.
    QTRY_COMPARE_WITH_TIMEOUT(peer.closeCode, 1009, kWaitMs);
    // The script's log line comes through another process and may trail the close, so it gets its
    // own wait.
    QTRY_VERIFY2_WITH_TIMEOUT(tree.output().contains(QStringLiteral("wc disconnected")), qPrintable(tree.output()), kWaitMs);
    const QString out = tree.output();
    QVERIFY2(out.contains(QStringLiteral("wc connect true")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("wc got echo:привет")), qPrintable(out));
    // Checked after the disconnect, when the refused text can no longer turn up late.
    QVERIFY2(!out.contains(QStringLiteral("wc got xxx")), qPrintable(out));
    QVERIFY(tree.stop(SIGTERM));
}

// The sockets need an event loop but no display, hence the main without a GUI.
QTEST_GUILESS_MAIN(tst_NetworkScripts)
#include "tst_networkscripts.moc"
