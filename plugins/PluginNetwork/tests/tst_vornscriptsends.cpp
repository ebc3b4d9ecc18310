/*
 * Checks sends between script servers and clients over local sockets, WebSocket and TCP, and how
 * the send functions look to a script. Scripts held as constants create a pair s and c and start
 * it; the tables combine them with a send and the text expected on the other side. One test checks
 * deliveries alone, the other also checks the value of the call and then sends a closing message.
 * Both wait until the server has reported its client, because sends to one client need its
 * descriptor d.
 */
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
    void sendsAsScriptsSeeThem_data();
    void sendsAsScriptsSeeThem();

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

// The handlers store into d, got and answers, so kScript must have run first; init() sees to that.
// The descriptor is the first argument of connected here, while the TCP server passes address and
// port before it.
const char kLocalPair[] =
    "var s = new VORNLocalServer('s');"
    "s.connected.connect(function (descriptor) { d = descriptor; });"
    "s.readyRead.connect(function (m, descriptor) { got.push(show(m)); });"
    "var c = new VORNLocalClient('c');"
    "c.readyRead.connect(function (m) { answers.push(show(m)); });";

// The && makes the whole text one boolean: the client connects only after serverStart() succeeded,
// and a failure of either one fails the QVERIFY on it.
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

// Port 0 lets the system pick a free port, so the address can be built only after serverStart(),
// when listen_port holds the real one.
const char kWebSocketStart[] = "s.serverStart() && c.connectToServer('ws://127.0.0.1:' + s.listen_port + '/', 3000)";

const char kTcpPair[] =
    "var s = new VORNTcpServer('s'); s.listen_addr = '127.0.0.1'; s.listen_port = 0;"
    "s.connected.connect(function (address, port, descriptor) { d = descriptor; });"
    "s.readyRead.connect(function (m, descriptor) { got.push(show(m)); });"
    "var c = new VORNTcpClient('c');"
    "c.readyRead.connect(function (m) { answers.push(show(m)); });";

const char kTcpStart[] = "s.serverStart() && c.connectToServer('127.0.0.1', s.listen_port, 3000)";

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
    // pair creates the objects, start must yield true, send is evaluated for its effect, and read
    // is the expression polled until it equals expected.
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
    // slice(-2) looks only at the last two entries, so whatever the server collected before them
    // does not matter.
    QTest::newRow("websocket client, raw") << webSocket << webSocketStart << "c.sendMessage(b); c.sendMessage('x')"
                                           << "got.slice(-2).join('|')" << "hex:415a|x";
    // The frame is 20 bytes, which is the 14 hex in its length: 8 for the length itself, 1 zero
    // byte, 4 for the type 0c, 1 for the null flag, 4 for the size 2, and the bytes 41 5a.
    QTest::newRow("websocket client, framed") << webSocket + "c.raw = false; c.protoSelf = 0;" << webSocketStart
                                              << "c.sendMessage(b)" << "got.slice(-1).join('|')"
                                              << "hex:0000000000000014000000000c0000000002415a";
    // This sends on the client's inner socket object, not through the client's own sendMessage.
    // The five bytes include a zero, a newline and values above 7f, which a detour through text
    // could alter.
    QTest::newRow("websocket socket object, bytes") << webSocket << webSocketStart << "socketOf(c).sendMessage(h)"
                                                    << "got.slice(-1).join('|')" << "hex:00ff0a7f80";
    // The doubled backslash leaves the escape for the script engine to read; a real line break
    // inside a script string would be a syntax error.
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

namespace {

// The first two values are groups for the rows of kSendRows; the other three name one sender each,
// and senderSetUps() uses only those.
enum class Sender { All, Servers, WebSocketServer, TcpServer, TcpClient };

// One piece of script, run for each sender that fits. The code %1('x'%2, 'y', 5) > 0 becomes
// s.sendClient('x', d, 'y', 5) > 0 for a server and c.sendMessage('x', 'y', 5) > 0 for the TCP
// client. By the sizes below, 'одному' with 6 characters gives 12 + 9 + 12 = 33, and the two
// rounded sends with 5 and 3 characters give 31 + 27 = 58.
struct SendRow
{
    Sender sender;
    const char* name;
    // %1: the send, %2: the arguments behind the message, %3: the class of
    // another sender; in the result %4: the send's name.
    const char* code;
    // The value of code as text, so a number is written as its digits and an error as the String()
    // that the row's own catch returns.
    const char* result;
    // What the other side must have received, several messages joined by a bar; an empty text
    // means that nothing may arrive.
    const char* delivered;
};

// A framed text of n characters is 12 + 9 + 2n bytes long, framed bytes
// 12 + 9 + n; a WebSocket message counts its characters or bytes.
const SendRow kSendRows[] = {
    {Sender::All, "in order", "%1('одному'%2) > 0", "true", "одному"},
    {Sender::All, "extra arguments left out", "%1('x'%2, 'y', 5) > 0", "true", "x"},
    {Sender::All, "taken off the object", "var f = %1; f('снят'%2) > 0", "true", "снят"},
    {Sender::All, "called on a plain object", "%1.call({}, 'чужой'%2) > 0", "true", "чужой"},
    {Sender::All, "called on another, unconnected", "%1.call(new %3('other'), 'x'%2)", "0", ""},
    {Sender::All, "name and text", "[typeof %1, %1.name, String(%1)].join('|')",
     "function|%4|function %4() {\n    [native code]\n}", ""},
    {Sender::All, "the same function each time", "%1 === %1", "true", ""},
    {Sender::All, "what a loop over the function lists, and its prototype",
     "var keys = []; for (var key in %1) keys.push(key); keys.join(',') + '|' + typeof %1.prototype",
     "disconnect,connect|undefined", ""},
    {Sender::All, "replaced by the script", "%1 = function () { return 'own'; }; %1('x'%2)", "own", ""},
    {Sender::Servers, "too few arguments", "try { s.sendClient('x'); 'sent' } catch (e) { String(e) }",
     "SyntaxError: too few arguments in call to sendClient(); candidates are\n    sendClient(QScriptValue,QScriptValue)",
     ""},
    {Sender::Servers, "unknown descriptor", "s.sendClient('x', 12345)", "0", ""},
    {Sender::WebSocketServer, "a bare number first names no client", "s.sendClient(d, 'наоборот')", "0", ""},
    {Sender::WebSocketServer, "bytes", "s.sendClient(b, d)", "2", "hex:415a"},
    {Sender::TcpServer, "the frame's size", "s.sendClient('одному', d)", "33", "одному"},
    {Sender::TcpServer, "the descriptor first", "s.sendClient(d, 'наоборот')", "37", "наоборот"},
    {Sender::TcpServer, "a Number object names no client", "s.sendClient(new Number(d), 'объект')", "0", ""},
    {Sender::TcpServer, "a descriptor rounded", "s.sendClient('дробь', d + 0.4) + s.sendClient(d - 0.4, 'ещё')", "58",
     "дробь|ещё"},
    {Sender::TcpServer, "bytes", "s.sendClient(b, d)", "23", "hex:415a"},
    {Sender::TcpClient, "no argument", "try { c.sendMessage(); 'sent' } catch (e) { String(e) }",
     "SyntaxError: too few arguments in call to sendMessage(); candidates are\n    sendMessage(QScriptValue)", ""},
    {Sender::TcpClient, "the frame's size", "c.sendMessage('клиент')", "33", "клиент"},
    {Sender::TcpClient, "bytes", "c.sendMessage(b)", "23", "hex:415a"},
};

// Who sends in a row, in what pair; the slot itself, called by its
// signature, sends "end" behind what the row sent, and `read` is what the
// other side collected.
struct SenderSetUp
{
    QString pair;
    QString start;
    Sender sender;
    const char* label;
    // Written as object.function; the part behind the dot replaces %4.
    const char* send;
    // Starts with its comma, so that the client's empty text still leaves a valid call.
    const char* behindMessage;
    // Has to be the sender's own class: one row calls the send on a new, unconnected object of it
    // and expects 0.
    const char* otherClass;
    // Goes by the full signature, so it still works in the row where the script has overwritten
    // the plain name.
    QString ending;
    QString read;
};

QList<SenderSetUp> senderSetUps()
{
    const QString webSocket = QLatin1String(kWebSocketPair) + "c.readyRead.connect(function (m) { answers.push(show(m)); });";
    const QString serverEnding = QStringLiteral("s['sendClient(QScriptValue,QScriptValue)']('end', d)");
    const QString answers = QStringLiteral("answers.join('|')");
    const QString tcp = QLatin1String(kTcpPair);
    const QString tcpStart = QLatin1String(kTcpStart);
    return {{webSocket, QLatin1String(kWebSocketStart), Sender::WebSocketServer, "websocket server", "s.sendClient",
             ", d", "VORNWebSocketServer", serverEnding, answers},
            {tcp, tcpStart, Sender::TcpServer, "tcp server", "s.sendClient", ", d", "VORNTcpServer", serverEnding, answers},
            {tcp, tcpStart, Sender::TcpClient, "tcp client", "c.sendMessage", "", "VORNTcpClient",
             QStringLiteral("c['sendMessage(QScriptValue)']('end')"), QStringLiteral("got.join('|')")}};
}

// Servers matches whatever is not the TCP client, so a new kind of client in Sender has to be
// excluded here too. A row for TcpServer runs for the TCP server alone, a row for All in each
// set-up.
bool sends(Sender rowSender, Sender sender)
{
    if (rowSender == Sender::Servers)
        return sender != Sender::TcpClient;
    return rowSender == Sender::All || rowSender == sender;
}

} // namespace

void tst_VORNScriptSends::sendsAsScriptsSeeThem_data()
{
    QTest::addColumn<QString>("pair");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("delivered");
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QString>("read");
    for (const SenderSetUp& setUp : senderSetUps()) {
        const QString send = QLatin1String(setUp.send);
        // s.sendClient gives sendClient, which one row expects as the function's name and inside
        // its text.
        const QString name = send.mid(send.indexOf(QLatin1Char('.')) + 1);
        for (const SendRow& row : kSendRows) {
            if (!sends(row.sender, setUp.sender))
                continue;
            const QString code = QString::fromUtf8(row.code)
                                     .replace(QLatin1String("%1"), send)
                                     .replace(QLatin1String("%2"), QLatin1String(setUp.behindMessage))
                                     .replace(QLatin1String("%3"), QLatin1String(setUp.otherClass));
            // The set-up's label goes in front because the same row name turns up under several
            // senders.
            QTest::addRow("%s, %s", setUp.label, row.name)
                << setUp.pair << setUp.start << code << QString::fromUtf8(row.result).replace(QLatin1String("%4"), name)
                << QString::fromUtf8(row.delivered) << setUp.ending << setUp.read;
        }
    }
}

// What a script sees of the sends it makes for every message: the call,
// its result and errors, and the function itself.
void tst_VORNScriptSends::sendsAsScriptsSeeThem()
{
    QFETCH(QString, pair);
    QFETCH(QString, start);
    QFETCH(QString, code);
    QFETCH(QString, result);
    QFETCH(QString, delivered);
    QFETCH(QString, ending);
    QFETCH(QString, read);
    m_net.eval(pair);
    QVERIFY(m_net.eval(start).toBool());
    QTRY_VERIFY(js(QStringLiteral("String(d)")) != QLatin1String("-1"));
    QCOMPARE(js(code), result);
    // The last message shows that nothing else came.
    m_net.eval(ending);
    // A row that delivers 'дробь|ещё' must end as 'дробь|ещё|end'. A stray message ahead of the
    // end marker would lengthen the text and fail the comparison.
    QTRY_COMPARE(js(read), delivered.isEmpty() ? QStringLiteral("end") : delivered + "|end");
}

QTEST_GUILESS_MAIN(tst_VORNScriptSends)
#include "tst_vornscriptsends.moc"
