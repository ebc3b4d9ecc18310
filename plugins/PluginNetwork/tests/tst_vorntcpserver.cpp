/*
 * Runs a script server `s` in a fresh host for each test row and checks what its script handlers
 * recorded in the arrays `got`, `events` and `answers`. startServer has to come before
 * connectClient, which reads the port from `s`. The first tests use script clients for properties,
 * echo, cutting and TLS; the later ones use plain sockets, some on threads of their own, to
 * control exactly when a peer sends, stalls, closes or resets. Plain clients are served on the
 * test's own thread, so waits go through QTRY macros, which keep the event loop running.
 */
#include <QtTest>

#include <QtNetwork/QTcpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include "framedreads.h"
#include "netposthost.h"
#include "testcertificates.h"
#include "vornframing.h"

// A script TCP server and script clients in one post over loopback: echo in
// every payload form, raw cutting on the server side, the client events and
// queries, the TLS set-up from key and certificate files, refusals.
class tst_VORNTcpServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void newServerDefaults();
    void propertyLimits_data();
    void propertyLimits();
    void startAndStop();
    void framedEcho_data();
    void framedEcho();
    void rawCutting_data();
    void rawCutting();
    void bufferedLineSeen_data();
    void bufferedLineSeen();
    void clientEvents();
    void unknownDescriptors();
    void clientObject();
    void encryptingServerRefusesPlainPeer();
    void clientLimit();
    void tlsEcho();
    void tlsFiles_data();
    void tlsFiles();
    void peersThatLeave_data();
    void peersThatLeave();
    void removedAfterAnswering();
    void frameMustCompleteInTime();
    void silentClientClosed();
    void halfClosedPeersGetTheirAnswers();
    void burstKeepsOrderAndCount();
    void clientBurstKeepsOrder();
    void batchBeforeTheEnd_data();
    void batchBeforeTheEnd();
    void sendsRacingTheirEnd_data();
    void sendsRacingTheirEnd();

private:
    // Gives the real port only once the server has started; a new server with no port set reads 0.
    quint16 serverPort() { return quint16(js(QStringLiteral("String(s.listen_port)")).toUInt()); }
    // The server still echoes a new client.
    void verifyEchoes();
    // Starts the server `s` on loopback; `echo` makes it answer each message.
    void startServer(const QString& setup = QString());
    // The name becomes both the script variable and the object's name. The setup code runs before
    // the connection is made, so settings such as raw, crypt or ssl already hold for it.
    void connectClient(const QString& name, const QString& setup = QString());
    QString js(const QString& code) { return m_net.eval(code).toString(); }
    // Whether the first client's own thread runs: a plain client is served
    // on the server's thread, a TLS one on its own.
    bool firstClientHasItsThread();

    // Script variables live in this host from one eval to the next, until cleanup stops it; this
    // is how the helpers and tests share `s` and the arrays.
    NetPostHost m_net;
};

namespace {

// `got` takes what the server receives, `answers` what the clients receive, and `events` the
// connection signals. show() makes text from any payload form: strings unchanged, byte arrays as
// 'hex:' and lower-case digits, the rest as JSON.
const char kScript[] =
    "var got = [], events = [], answers = [], echo = true;"
    "function show(m) { if (typeof m == 'string') return m;"
    "  return m && typeof m.toHex == 'function' ? 'hex:' + m.toHex(true, '').toLowerCase() : JSON.stringify(m); }";

} // namespace

void tst_VORNTcpServer::initTestCase()
{
    QVERIFY2(TestCertificates::make(), qPrintable(TestCertificates::error()));
}

void tst_VORNTcpServer::init()
{
    QVERIFY(m_net.start());
    m_net.eval(QLatin1String(kScript));
}

void tst_VORNTcpServer::cleanup()
{
    m_net.stop();
}

void tst_VORNTcpServer::startServer(const QString& setup)
{
    // The handlers are connected first and the setup code runs after them, still before
    // serverStart. A setup can therefore change settings, set `echo` to false or add a second
    // handler that runs after these.
    m_net.eval(QStringLiteral(
                   "var s = new VORNTcpServer('s'); s.listen_addr = '127.0.0.1';"
                   "s.readyRead.connect(function (m, d) { got.push(show(m)); if (echo) s.sendClient(m, d); });"
                   "s.incomingConnection.connect(function (a, p, d) { events.push('incoming ' + a); });"
                   "s.connected.connect(function (a, p, d) { events.push('connected ' + a); });"
                   "s.disconnected.connect(function (a, p, d) { events.push('disconnected ' + a); });"
                   "%1")
                   .arg(setup));
    QVERIFY(m_net.eval(QStringLiteral("s.serverStart()")).toBool());
}

void tst_VORNTcpServer::connectClient(const QString& name, const QString& setup)
{
    // The readyRead handler is connected before the link is made, so no early answer is missed.
    // Both texts go in through one arg() call, which keeps a percent sign in the setup from being
    // taken for a place marker.
    m_net.eval(QStringLiteral("var %1 = new VORNTcpClient('%1'); %2"
                              "%1.readyRead.connect(function (m) { answers.push(show(m)); });")
                   .arg(name, setup));
    QVERIFY(m_net.eval(QStringLiteral("%1.connectToServer('127.0.0.1', s.listen_port, 3000)").arg(name)).toBool());
}

bool tst_VORNTcpServer::firstClientHasItsThread()
{
    // The script's client object is itself a QThread, so the cast works for both kinds of client
    // and isRunning() tells them apart. The cast gives null, and the result is false, when
    // getClient finds no client. Needs at least one entry in clientDescriptors.
    auto* thread = qobject_cast<QThread*>(m_net.eval(QStringLiteral("s.getClient(s.clientDescriptors[0])")).toQObject());
    return thread && thread->isRunning();
}

void tst_VORNTcpServer::newServerDefaults()
{
    m_net.eval(QStringLiteral("var s = new VORNTcpServer();"));
    // The values are read from a server that was neither named nor started; the frame limit
    // 67108864 is 64 MiB.
    QCOMPARE(js(QStringLiteral("[s.objectName, s.protoSelf, s.intrval, s.timeout, s.maxFrameSize, s.mode, s.verifyMode,"
                               " s.tcpVer, s.ssl, s.sslProto, s.clientCount, s.clientLimit, s.isWork, s.listen_port,"
                               " s.compressor, s.crypt].join('|')")),
             QStringLiteral("tcpserver|1|5|2000|67108864|без шифрования|VerifyNone|0|false|UnknownProtocol|0|256|false|0|"
                            "false|false"));
    // Just the ending is compared, because the folder in front of it depends on where the program
    // runs.
    const QString sslDir = js(QStringLiteral("s.sslDir"));
    QVERIFY2(QDir::isAbsolutePath(sslDir) && sslDir.endsWith(QLatin1String("/etc/ssl")), qPrintable(sslDir));
}

void tst_VORNTcpServer::propertyLimits_data()
{
    QTest::addColumn<QString>("assignment");
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("expected");
    // A time-out outside 10 to 30000 goes back to 2000, not to the nearer limit. intrval further
    // down behaves differently: it is drawn to its limits 1 and 25.
    QTest::newRow("timeout below 10") << "s.timeout = 5" << "s.timeout" << "2000";
    QTest::newRow("timeout above 30000") << "s.timeout = 40000" << "s.timeout" << "2000";
    QTest::newRow("timeout 1000") << "s.timeout = 1000" << "s.timeout" << "1000";
    // 512 MiB is asked for and 256 MiB is kept.
    QTest::newRow("maxFrameSize") << "s.maxFrameSize = 536870912" << "s.maxFrameSize" << "268435456";
    QTest::newRow("intrval 0") << "s.intrval = 0" << "s.intrval" << "1";
    QTest::newRow("intrval 200") << "s.intrval = 200" << "s.intrval" << "25";
    // The stop character is held as one signed byte: 300 - 256 = 44, and 200 - 256 = -56.
    QTest::newRow("stopChar 300") << "s.stopChar = 300" << "s.stopChar" << "44";
    QTest::newRow("stopChar 200") << "s.stopChar = 200" << "s.stopChar" << "-56";
    QTest::newRow("tcpVer v4") << "s.tcpVer = 'v4'" << "s.tcpVer" << "4";
    QTest::newRow("tcpVer 6") << "s.tcpVer = 6" << "s.tcpVer" << "6";
    // The name of the exception is put in `events`, so one text shows both that the value was
    // refused and that the old one, 0, is still there.
    QTest::newRow("tcpVer bad") << "try { s.tcpVer = 'v5' } catch (e) { events.push(e.name) }"
                                << "s.tcpVer + events.join()" << "0SyntaxError";
    QTest::newRow("verifyMode none") << "s.verifyMode = 'none'" << "s.verifyMode" << "VerifyNone";
    QTest::newRow("verifyMode digit") << "s.verifyMode = '2'" << "s.verifyMode" << "VerifyPeer";
    QTest::newRow("verifyMode auto") << "s.verifyMode = 'AutoVerifyPeer'" << "s.verifyMode" << "AutoVerifyPeer";
    QTest::newRow("verifyMode bad") << "try { s.verifyMode = 'x' } catch (e) { events.push(e.name) }"
                                    << "s.verifyMode + events.join()" << "VerifyNoneSyntaxError";
    QTest::newRow("sslProto lower case") << "s.sslProto = 'tlsv1_2'" << "s.sslProto" << "TlsV1_2";
    // An unknown protocol name gives UnknownProtocol without an exception, unlike tcpVer and
    // verifyMode.
    QTest::newRow("sslProto unknown") << "s.sslProto = 'TlsV1SslV3'" << "s.sslProto" << "UnknownProtocol";
    // The port wraps at 16 bits: 70000 - 65536 = 4464.
    QTest::newRow("listen_port 70000") << "s.listen_port = 70000" << "s.listen_port" << "4464";
    // The name localhost is kept in the spelling given, and the IP version set before it stays 4.
    QTest::newRow("localhost with v4") << "s.tcpVer = 4; s.listen_addr = 'LOCALHOST'" << "s.listen_addr + s.tcpVer"
                                       << "LOCALHOST4";
    QTest::newRow("other host name") << "s.listen_addr = 'example.invalid'" << "s.listen_addr + s.tcpVer" << "0.0.0.00";
    // Raw mode and compression exclude each other in both orders: raw blocks a later compressor,
    // and setting raw clears an earlier one.
    QTest::newRow("compressor in raw mode") << "s.raw = true; s.compressor = true" << "s.compressor" << "false";
    QTest::newRow("raw clears compressor") << "s.compressor = true; s.raw = true" << "s.compressor" << "false";
    QTest::newRow("client limit") << "s.clientLimit = 0" << "s.clientLimit" << "1";
    QTest::newRow("idle time-out by default") << "" << "s.idleTimeout" << "120000";
    // A negative time is stored as 0, which stands for no idle limit.
    QTest::newRow("idle time-out off") << "s.idleTimeout = -5" << "s.idleTimeout" << "0";
}

void tst_VORNTcpServer::propertyLimits()
{
    QFETCH(QString, assignment);
    QFETCH(QString, read);
    m_net.eval(QStringLiteral("var s = new VORNTcpServer();") + assignment);
    QTEST(js(QStringLiteral("String(%1)").arg(read)), "expected");
}

void tst_VORNTcpServer::startAndStop()
{
    // The first letter tells which of the two signals came, so the joined list shows their order
    // as well as their number.
    m_net.eval(QStringLiteral("var ports = []; var s = new VORNTcpServer(); s.listen_addr = '127.0.0.1';"
                              "s.aTcp.connect(function (p) { ports.push('a' + p); });"
                              "s.rTcp.connect(function (p) { ports.push('r' + p); });"));
    // The port was 0 before the start, so the system has chosen one; the IP version has been taken
    // from the address.
    QVERIFY(m_net.eval(QStringLiteral("s.serverStart() && s.isWork && s.listen_port > 0 && s.tcpVer == 4")).toBool());
    const QString port = js(QStringLiteral("String(s.listen_port)"));
    // Starting a running server succeeds without a second 'a' entry in the list checked below.
    QVERIFY(m_net.eval(QStringLiteral("s.serverStart()")).toBool());
    // Stopping a stopped server also succeeds, but here the signal is sent again, hence the two
    // 'r' entries with the same port.
    QVERIFY(m_net.eval(QStringLiteral("s.serverStop() && !s.isWork && s.serverStop()")).toBool());
    QCOMPARE(js(QStringLiteral("ports.join()")), QStringLiteral("a%1,r%1,r%1").arg(port));
    QVERIFY(m_net.eval(QStringLiteral("s.serverStartStop() && s.isWork && s.serverStartStop() && !s.isWork")).toBool());
}

void tst_VORNTcpServer::framedEcho_data()
{
    NetPostHost::addFramingRows();
}

void tst_VORNTcpServer::framedEcho()
{
    QFETCH(int, extension);
    QFETCH(bool, compress);
    QFETCH(bool, encrypt);
    // Both ends get the same settings from this one text, since frames made with one set have to
    // be readable with the other. The pass word is set before encryption is switched on.
    const auto settings = [&](const char* name) {
        return QStringLiteral("%1.protoSelf = %2; %1.compressor = %3; %1.cryptPsw = 'pass'; %1.crypt = %4;")
            .arg(QLatin1String(name))
            .arg(extension)
            .arg(compress ? "true" : "false", encrypt ? "true" : "false");
    };
    startServer(settings("s"));
    connectClient(QStringLiteral("c"), settings("c"));
    // The three payload forms are text, an object and a byte array. They are sent back to back, so
    // the answers also prove that the order is kept.
    m_net.eval(QStringLiteral("var bytes = new ByteArray(); bytes.append('ab');"
                              "c.sendMessage('текст'); c.sendMessage({a: 1, b: ['x', 2]}); c.sendMessage(bytes);"));
    QTRY_COMPARE(js(QStringLiteral("answers.join('|')")), QStringLiteral("текст|{\"a\":1,\"b\":[\"x\",2]}|hex:6162"));
    // `got` was filled on the server's side and `answers` on the client's, so equal lists mean
    // that nothing changed its form on the way there or back.
    QCOMPARE(js(QStringLiteral("got.join('|')")), js(QStringLiteral("answers.join('|')")));
    QCOMPARE(js(QStringLiteral("[s.inCount, s.outCount, c.inCount, c.outCount].join()")), QStringLiteral("3,3,3,3"));
}

void tst_VORNTcpServer::rawCutting_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("sends");
    QTest::addColumn<QString>("expected");
    // Character 10 is the line feed. 'A\nB' is cut after it, and the 'B' left over waits until
    // 'C\n' arrives, which gives 'BC\n' as the second message.
    QTest::newRow("stop character") << "s.stopChar = 10;" << "c.sendMessage('A\\nB'); c.sendMessage('C\\n');"
                                    << "A\n|BC\n";
    // The stop word may arrive in a later piece than the text before it. It belongs to the
    // message, and the 'c' behind it stays in the buffer.
    QTest::newRow("stop word") << "s.stopWord = 'END';" << "c.sendMessage('a b'); c.sendMessage(' ENDc');" << "a b END";
    // The cut comes after the byte 3; the 4 stays behind and is not reported.
    QTest::newRow("bytes") << "s.bin = true; s.stopChar = 3;" << "c.sendMessage([1, 2, 3, 4]);" << "hex:010203";
}

void tst_VORNTcpServer::rawCutting()
{
    QFETCH(QString, setup);
    QFETCH(QString, sends);
    // Echo is off because the unframed answers are of no interest here; the row's own stop setting
    // comes after raw mode has been switched on.
    startServer(QStringLiteral("s.raw = true; echo = false;") + setup);
    connectClient(QStringLiteral("c"), QStringLiteral("c.raw = true;"));
    m_net.eval(sends);
    QFETCH(QString, expected);
    QTRY_COMPARE(js(QStringLiteral("got.join('|')")), expected);
}

// What a client holds back for its stop character is watched for a line
// end piece by piece, and what a cut takes no longer counts.
void tst_VORNTcpServer::bufferedLineSeen_data()
{
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QStringList>("held");
    QTest::addColumn<bool>("line");
    // `held` is the number of characters waiting after each piece, with the cut made at ';'. A
    // line end counts as one character, so the third row holds 3, then 5.
    QTest::newRow("no line") << QStringList{"ab", "cd"} << QStringList{"2", "4"} << false;
    QTest::newRow("line in the first piece") << QStringList{"ab\\n"} << QStringList{"3"} << true;
    QTest::newRow("line in an earlier piece") << QStringList{"a\\nb", "cd"} << QStringList{"3", "5"} << true;
    // 'a\n' leaves 2 waiting. 'b;c' then completes the message 'a\nb;', which takes the line end
    // with it and leaves just 'c', so 1 is held and no line is seen.
    QTest::newRow("line taken by the cut") << QStringList{"a\\n", "b;c"} << QStringList{"2", "1"} << false;
    // The cut takes 'abc;' and leaves 'd\ne', 3 characters with a line end among them.
    QTest::newRow("line after the cut") << QStringList{"ab", "c;d\\ne"} << QStringList{"2", "3"} << true;
}

void tst_VORNTcpServer::bufferedLineSeen()
{
    QFETCH(QStringList, pieces);
    QFETCH(QStringList, held);
    QFETCH(bool, line);
    // 59 is the code of ';'.
    startServer(QStringLiteral("s.raw = true; s.stopChar = 59; echo = false;"));
    connectClient(QStringLiteral("c"), QStringLiteral("c.raw = true;"));
    // The client's own connect can succeed before the server has entered it in its list, so
    // clientDescriptors[0] must not be read until the count is 1.
    QTRY_COMPARE(js(QStringLiteral("String(s.clientCount)")), QStringLiteral("1"));
    m_net.eval(QStringLiteral("var t = s.getClient(s.clientDescriptors[0]);"));
    for (int i = 0; i < pieces.size(); ++i) {
        m_net.eval(QStringLiteral("c.sendMessage('%1');").arg(pieces.at(i)));
        // The next piece is sent only after this one has been counted, which keeps the pieces from
        // arriving together as one.
        QTRY_COMPARE(js(QStringLiteral("String(t.waitForReadyRead())")), held.at(i));
    }
    QCOMPARE(js(QStringLiteral("String(t.waitForReadyLine())")), QLatin1String(line ? "true" : "false"));
}

void tst_VORNTcpServer::clientEvents()
{
    startServer();
    connectClient(QStringLiteral("c1"));
    connectClient(QStringLiteral("c2"));
    // Two clients with an incoming and a connected signal each make four entries.
    QTRY_COMPARE(js(QStringLiteral("events.length")), QStringLiteral("4"));
    // Just the first entry has a fixed place, since the signals of two clients may interleave; the
    // whole list is therefore compared sorted. slice() makes a copy, so `events` itself keeps its
    // order.
    QCOMPARE(js(QStringLiteral("events[0] + ',' + events.slice().sort().join()")),
             QStringLiteral("incoming localhost,connected localhost,connected localhost,incoming localhost,incoming localhost"));
    QCOMPARE(js(QStringLiteral("s.clientCount + ' ' + JSON.stringify(s.clientAddrs)")),
             QStringLiteral("2 [\"localhost\",\"localhost\"]"));
    QCOMPARE(js(QStringLiteral("s.clientDescriptors.length")), QStringLiteral("2"));
    QVERIFY(!firstClientHasItsThread());
    // The first client leaves by its own choice; further down the second one is removed by the
    // server and has to notice that from its side.
    m_net.eval(QStringLiteral("c1.closeConnection();"));
    QTRY_COMPARE(js(QStringLiteral("String(s.clientCount)")), QStringLiteral("1"));
    QVERIFY(js(QStringLiteral("events.join()")).endsWith(QLatin1String("disconnected localhost")));
    m_net.eval(QStringLiteral("var d = s.clientDescriptors[0]; s.removeClient(d);"));
    QTRY_COMPARE(js(QStringLiteral("String(s.clientCount)")), QStringLiteral("0"));
    QTRY_COMPARE(js(QStringLiteral("String(c2.isWork)")), QStringLiteral("false"));
}

void tst_VORNTcpServer::unknownDescriptors()
{
    m_net.eval(QStringLiteral("var s = new VORNTcpServer(); s.traceLog = true;"));
    // The server was not even started, so no descriptor can be known. Each query gives a harmless
    // value of its own kind: false, -1, UnknownProtocol or 0 bytes sent.
    QCOMPARE(js(QStringLiteral("[s.isConnected(77), s.lastErr(77), s.getSslProto(77), s.clientInfo(77), s.getClient(77),"
                               " s.isLocal(77), s.sendClient('x', 77)].join()")),
             QStringLiteral("false,-1,UnknownProtocol,false,false,false,0"));
    QVERIFY(m_net.host.logHas(QStringLiteral("не найден клиент с дескриптором 77")));
}

void tst_VORNTcpServer::clientObject()
{
    startServer(QStringLiteral("echo = false;"));
    connectClient(QStringLiteral("c"));
    QTRY_COMPARE(js(QStringLiteral("String(s.clientCount)")), QStringLiteral("1"));
    m_net.eval(QStringLiteral("var t = s.getClient(s.clientDescriptors[0]);"));
    // Asking twice for the same descriptor must give the same script object, as `===` shows, so
    // that properties and handlers set on it are found again.
    QCOMPARE(js(QStringLiteral("[t === s.getClient(s.clientDescriptors[0]), t.setScriptValueThis(t), t.isConnected,"
                               " t.peerAddress, t.peerAddressV6, t.localAddress, t.tcpVer, t.isLocal, t.sslProto,"
                               " t.verifyMode, t.protoSelf, Object.keys(t.clientInfo()).length].join('|')")),
             QStringLiteral("true|true|true|localhost|localhost|localhost|4|true|NoEncrypted|VerifyNone|1|12"));
    // A message sent through the client object goes the same way to the peer as one sent with
    // sendClient.
    QVERIFY(m_net.eval(QStringLiteral("t.sendMessage('прямо') > 0")).toBool());
    QTRY_COMPARE(js(QStringLiteral("answers.join()")), QStringLiteral("прямо"));
    // The peer has sent nothing, so 0 characters are waiting and there is no line.
    QCOMPARE(js(QStringLiteral("[t.waitForReadyRead(), t.waitForReadyLine()].join()")), QStringLiteral("0,false"));
}

void tst_VORNTcpServer::encryptingServerRefusesPlainPeer()
{
    startServer(QStringLiteral("s.cryptPsw = 'pass'; s.crypt = true;"));
    connectClient(QStringLiteral("plain"));
    connectClient(QStringLiteral("coded"), QStringLiteral("coded.cryptPsw = 'pass'; coded.crypt = true;"));
    // The plain message is sent first, so a server that accepted it would have it in `got` besides
    // the encrypted one.
    m_net.eval(QStringLiteral("plain.sendMessage('klartext'); coded.sendMessage('geheim');"));
    QTRY_COMPARE(js(QStringLiteral("got.join()")), QStringLiteral("geheim"));
    QTRY_VERIFY(m_net.host.logHas(QStringLiteral("отклонено незашифрованное сообщение")));
    // The refused message must not have switched encryption off, neither for the server nor for
    // its first client.
    QCOMPARE(js(QStringLiteral("[s.crypt, s.getClient(s.clientDescriptors[0]).crypt].join()")), QStringLiteral("true,true"));
}

void tst_VORNTcpServer::clientLimit()
{
    startServer(QStringLiteral("s.clientLimit = 1;"));
    connectClient(QStringLiteral("first"));
    QTRY_COMPARE(js(QStringLiteral("String(s.clientCount)")), QStringLiteral("1"));
    // A plain socket shows the closing directly. Its connection may well be made at first, because
    // the system completes it before the server counts its clients, so the test waits for the end
    // and not for a failed connect.
    QTcpSocket second;
    second.connectToHost(QHostAddress::LocalHost, quint16(js(QStringLiteral("String(s.listen_port)")).toUInt()));
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QAbstractSocket::UnconnectedState, 5000);
    QVERIFY(m_net.host.logHas(QStringLiteral("превышено число клиентов 1, соединение закрыто")));
    QCOMPARE(js(QStringLiteral("String(s.clientCount)")), QStringLiteral("1"));
    // Turning the second peer away must leave the first one's link working.
    QVERIFY(m_net.eval(QStringLiteral("first.sendMessage('still') > 0")).toBool());
    QTRY_COMPARE(js(QStringLiteral("answers.join()")), QStringLiteral("still"));
}

void tst_VORNTcpServer::tlsEcho()
{
    // The server is set up here without startServer, so that what the folder alone brings about
    // can be read before the start: ssl goes on and the certificate name is taken from the files
    // found.
    m_net.eval(QStringLiteral("var s = new VORNTcpServer('s'); s.sslDir = '%1';").arg(TestCertificates::dir("self")));
    QCOMPARE(js(QStringLiteral("[s.ssl, s.sslCertName, s.sslProto, s.listen_addr].join()")),
             QStringLiteral("true,self,TlsV1_2OrLater,localhost"));
    m_net.eval(QStringLiteral("s.readyRead.connect(function (m, d) { got.push(show(m)); s.sendClient(m, d); });"));
    QVERIFY(m_net.eval(QStringLiteral("s.serverStart()")).toBool());
    QCOMPARE(js(QStringLiteral("s.mode")), QStringLiteral("SSL сервер"));
    // The certificate is self-signed, so the client has to be told to accept it before it
    // connects.
    connectClient(QStringLiteral("c"), QStringLiteral("c.ssl = true; c.ignoreSelfSignSsl = true;"));
    QCOMPARE(js(QStringLiteral("String(c.isEncrypted)")), QStringLiteral("true"));
    m_net.eval(QStringLiteral("c.sendMessage('через TLS');"));
    QTRY_COMPARE(js(QStringLiteral("answers.join()")), QStringLiteral("через TLS"));
    QVERIFY(firstClientHasItsThread());
    m_net.eval(QStringLiteral("var t = s.getClient(s.clientDescriptors[0]);"));
    // Both ends must name the same protocol, whichever one they agreed on, so no fixed version is
    // expected.
    QCOMPARE(js(QStringLiteral("[t.sslProto == c.sslProto, t.sslBitsUsed > 0, t.clientInfo().encrypted,"
                               " s.getSslProto(s.clientDescriptors[0]) == c.sslProto].join()")),
             QStringLiteral("true,true,true,true"));
}

void tst_VORNTcpServer::tlsFiles_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("report");
    // A file entry reads 'name in the folder:source file'. In this row `b` is listed and copied
    // first but `a` is chosen, so the order of the names decides.
    QTest::newRow("first pair in name order") << QStringList {"b.key:self.key", "b.pem:self.crt", "a.key:self.key",
                                                              "a.crt:self.crt"}
                                              << "s.sslDir = DIR;" << "true,a" << "";
    // The .pem file holds the certificate of another key. ssl comes on because the .crt file is
    // taken first and fits.
    QTest::newRow(".crt before .pem") << QStringList {"server.key:self.key", "server.pem:other.crt",
                                                      "server.crt:self.crt"}
                                      << "s.sslDir = DIR;" << "true,server" << "";
    // 'my.server.key' and 'my.cer' are a pair, since both names are cut at the first dot.
    QTest::newRow("base name to the first dot") << QStringList {"my.server.key:self.key", "my.cer:self.crt"}
                                                << "s.sslDir = DIR;"
                                                << "true,my" << "";
    QTest::newRow("key without certificate") << QStringList {"lone.key:self.key"} << "s.sslDir = DIR;" << "false,"
                                             << "не найдены файлы!!! Сервер будет работать в незащищенном режиме!";
    QTest::newRow("pass phrase") << QStringList {"locked.key:locked.key", "locked.crt:locked.crt"}
                                 << "s.sslKeyPass = 'geheim'; s.sslDir = DIR;" << "true,locked" << "";
    QTest::newRow("wrong pass phrase") << QStringList {"locked.key:locked.key", "locked.crt:locked.crt"}
                                       << "s.sslKeyPass = 'falsch'; s.sslDir = DIR;" << "false," << "ошибка установки ключа: ";
    // Both pairs are usable. The folder alone would select `a`, and the name given afterwards
    // switches to `b`.
    QTest::newRow("named pair") << QStringList {"a.key:self.key", "a.crt:self.crt", "b.key:other.key",
                                                "b.crt:other.crt"}
                                << "s.sslDir = DIR + '/nothing'; s.sslDir = DIR; s.sslCertName = 'b';" << "true,b" << "";
    // The order of the settings does not matter (before: the name given
    // first was forgotten, the pass phrase given last never used).
    QTest::newRow("name before folder") << QStringList {"a.key:self.key", "a.crt:self.crt", "b.key:other.key",
                                                        "b.crt:other.crt"}
                                        << "s.sslCertName = 'b'; s.sslDir = DIR;" << "true,b" << "";
    QTest::newRow("pass phrase after folder") << QStringList {"locked.key:locked.key", "locked.crt:locked.crt"}
                                              << "s.sslDir = DIR; s.sslKeyPass = 'geheim';" << "true,locked" << "";
    // The folder has a good pair, but under another name than the one asked for; it is not used in
    // its place, and the report lists the file names that were tried.
    QTest::newRow("what was looked for") << QStringList {"a.key:self.key", "a.crt:self.crt"}
                                         << "s.sslCertName = 'c'; s.sslDir = DIR;" << "false,"
                                         << "в каталоге DIR нет годной пары из ключа c.key и сертификата c.crt, c.cer, "
                                            "c.csr или c.pem";
}

void tst_VORNTcpServer::tlsFiles()
{
    QFETCH(QStringList, files);
    QFETCH(QString, setup);
    QTemporaryDir dir;
    for (const QString& file : files) {
        // For 'my.cer:self.crt' the source is 'self.crt' and the set is 'self'. The ending .key
        // selects the key file of that set, other endings its certificate.
        const QString source = file.section(QLatin1Char(':'), 1);
        const QString set = source.section(QLatin1Char('.'), 0, 0);
        const QString original = source.endsWith(QLatin1String(".key")) ? TestCertificates::key(set)
                                                                          : TestCertificates::certificate(set);
        QVERIFY(QFile::copy(original, dir.filePath(file.section(QLatin1Char(':'), 0, 0))));
    }
    // A folder that does not exist comes first, so each row starts from a server without ssl, and
    // its setup has to bring ssl on from there.
    m_net.eval(QStringLiteral("var DIR = '%1'; var s = new VORNTcpServer('s'); s.sslDir = DIR + '/nothing';")
                   .arg(dir.path()));
    QVERIFY(m_net.host.logHas(QStringLiteral("не найден каталог!!! Поддержки SSL не будет!")));
    QCOMPARE(js(QStringLiteral("String(s.ssl)")), QStringLiteral("false"));
    m_net.eval(setup);
    QTEST(js(QStringLiteral("[s.ssl, s.sslCertName].join()")), "expected");
    QFETCH(QString, report);
    // The real folder is a temporary one, so its path is put into the expected report here.
    if (!report.isEmpty())
        QVERIFY(m_net.host.logHas(report.replace(QStringLiteral("DIR"), dir.path())));
}

void tst_VORNTcpServer::verifyEchoes()
{
    connectClient(QStringLiteral("late"));
    // `answers` is emptied after the connection is made, so entries from before cannot pass for
    // this answer. The server must have been started with echo on or with a handler that answers.
    m_net.eval(QStringLiteral("answers = []; late.sendMessage('still here');"));
    QTRY_COMPARE(js(QStringLiteral("answers.join()")), QStringLiteral("still here"));
}

namespace {

QByteArray frameOf(const QVariant& value)
{
    // A new framing with its default settings is used for each value, to match a server started
    // without compression or encryption.
    return VornFraming().encode(value);
}

// One whole frame from the peer, or what came within 10 s.
QByteArray readFrame(QTcpSocket& peer)
{
    return FramedReads::frame(peer, 10000);
}

// How a plain peer leaves after its echo.
enum class Leaving { Close, Reset, ZeroLengthFrames, TlsHello };

} // namespace

// Each way crashed the host within a few dozen peers: the client's socket
// was deleted in another thread while it still reported its own end.
void tst_VORNTcpServer::peersThatLeave_data()
{
    QTest::addColumn<int>("leaving");
    QTest::addColumn<int>("peers");
    QTest::newRow("close after the echo") << int(Leaving::Close) << 40;
    QTest::newRow("reset after the echo") << int(Leaving::Reset) << 150;
    QTest::newRow("frames of length 0") << int(Leaving::ZeroLengthFrames) << 20;
    QTest::newRow("garbage TLS hello") << int(Leaving::TlsHello) << 20;
}

void tst_VORNTcpServer::peersThatLeave()
{
    QFETCH(int, leaving);
    QFETCH(int, peers);
    startServer();
    const QByteArray frame = frameOf(QStringLiteral("echo me"));
    for (int i = 0; i < peers; ++i) {
        // The socket lives for one turn of the loop, so the peers come one after another and later
        // ones can get the descriptor numbers of earlier ones.
        QTcpSocket peer;
        peer.connectToHost(QHostAddress::LocalHost, serverPort());
        QVERIFY(peer.waitForConnected(5000));
        switch (Leaving(leaving)) {
        case Leaving::Close:
        case Leaving::Reset:
            peer.write(frame);
            // Some of the echo must have arrived, so the peer leaves after the server has begun to
            // write and not before.
            QTRY_VERIFY(peer.bytesAvailable() > 0);
            if (Leaving(leaving) == Leaving::Reset) {
                // With lingering on and a time of 0 seconds, closing the socket sends a reset in
                // place of the normal end.
                const struct linger hard = {1, 0};
                ::setsockopt(int(peer.socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            }
            peer.close();
            break;
        case Leaving::ZeroLengthFrames:
            peer.write(QByteArray(24, '\0'));
            // The peer does nothing more here: the server has to end the link because of what it
            // received.
            QTRY_COMPARE(peer.state(), QAbstractSocket::UnconnectedState);
            break;
        case Leaving::TlsHello:
            peer.write(QByteArray::fromHex("16030100a1010000") + QByteArray(200, '\x5A'));
            QTRY_COMPARE(peer.state(), QAbstractSocket::UnconnectedState);
            break;
        }
    }
    // Checked after the last peer, so a single client left behind by any of them would show.
    QTRY_COMPARE(js(QStringLiteral("String(s.clientCount)")), QStringLiteral("0"));
    verifyEchoes();
}

void tst_VORNTcpServer::removedAfterAnswering()
{
    // This handler runs in addition to the one from startServer, which with echo off just records
    // the message. The client is removed inside its own readyRead, right after the answer was
    // handed over.
    startServer(QStringLiteral("echo = false; s.readyRead.connect(function (m, d) { s.sendClient('bye', d);"
                               " s.removeClient(d); });"));
    for (int i = 0; i < 30; ++i) {
        QTcpSocket peer;
        peer.connectToHost(QHostAddress::LocalHost, serverPort());
        QVERIFY(peer.waitForConnected(5000));
        peer.write(frameOf(QString::number(i)));
        QTRY_COMPARE(peer.state(), QAbstractSocket::UnconnectedState);
        // The socket keeps what it has received after the link has ended, so the answer can still
        // be read here; an empty result would mean that the removal overtook it.
        QVERIFY(peer.readAll().size() > 0);
    }
    QTRY_COMPARE(js(QStringLiteral("String(s.clientCount)")), QStringLiteral("0"));
}

// A peer that sends a byte now and then holds its slot no longer than the
// reader's time-out from the frame's length on.
void tst_VORNTcpServer::frameMustCompleteInTime()
{
    startServer(QStringLiteral("s.timeout = 300;"));
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, serverPort());
    QVERIFY(peer.waitForConnected(5000));
    const QByteArray frame = frameOf(QString(100, QLatin1Char('x')));
    peer.write(frame.left(9));
    // The loop stops one byte before the end, so the frame cannot become complete. With 50 ms
    // between bytes the pauses stay well below 300 ms; a limit on silence alone would not end the
    // link, but one counted over the whole frame does.
    for (int at = 9; at < frame.size() - 1 && peer.state() == QAbstractSocket::ConnectedState; ++at) {
        peer.write(frame.mid(at, 1));
        QTest::qWait(50);
    }
    QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QAbstractSocket::UnconnectedState, 10000);
    QVERIFY(m_net.host.logHas(QStringLiteral("таймаут принятия сообщения")));
    // The unfinished message must not reach the script.
    QCOMPARE(js(QStringLiteral("got.length")), QStringLiteral("0"));
}

void tst_VORNTcpServer::silentClientClosed()
{
    startServer(QStringLiteral("s.idleTimeout = 300;"));
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, serverPort());
    QVERIFY(peer.waitForConnected(5000));
    // The peer sends nothing at all, so the idle limit of 300 ms is what ends the link.
    QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QAbstractSocket::UnconnectedState, 10000);
    QVERIFY(m_net.host.logHas(QStringLiteral("нет обмена с клиентом 300 мс, соединение закрыто")));
    QTRY_COMPARE(js(QStringLiteral("String(s.clientCount)")), QStringLiteral("0"));
}

// Peers that send a frame and shut their sending side still get the
// answer: it is written until the peer has closed fully.
void tst_VORNTcpServer::halfClosedPeersGetTheirAnswers()
{
    startServer();
    constexpr int kPeers = 40;
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    for (int i = 0; i < kPeers; ++i) {
        peers.push_back(std::make_unique<QTcpSocket>());
        QTcpSocket& peer = *peers.back();
        peer.connectToHost(QHostAddress::LocalHost, serverPort());
        QVERIFY(peer.waitForConnected(5000));
        peer.write(frameOf(QStringLiteral("answer %1").arg(i)));
        // shutdown() works on the descriptor and knows nothing of Qt's write buffer, so the frame
        // must have left that buffer before the sending side is shut.
        QTRY_COMPARE(peer.bytesToWrite(), qint64(0));
        QCOMPARE(::shutdown(int(peer.socketDescriptor()), SHUT_WR), 0);
    }
    // Reading starts after the last peer has shut its sending side, so all 40 links are half
    // closed while the answers are collected.
    for (int i = 0; i < kPeers; ++i) {
        VornFraming reader;
        const VornFraming::Decoded decoded = reader.decode(readFrame(*peers[size_t(i)]), VornFraming::DecryptFailure::Drop);
        QCOMPARE(decoded.value.toString(), QStringLiteral("answer %1").arg(i));
    }
    QTRY_COMPARE(js(QStringLiteral("String(s.clientCount)")), QStringLiteral("0"));
}

namespace {

// Every whole frame in bytes, in order; what is left of a cut one stays.
QVariantList framesIn(QByteArray* bytes)
{
    QVariantList values;
    qint64 length = 0;
    // The length covers the whole frame with its head, since that many bytes are decoded and
    // removed. The loop ends when too few bytes are there for a length or for the frame it
    // announces, and the caller can append more and call again.
    while (VornFraming::peekLength(*bytes, &length) && bytes->size() >= length) {
        VornFraming reader;
        values << reader.decode(bytes->left(int(length)), VornFraming::DecryptFailure::Drop).value;
        bytes->remove(0, int(length));
    }
    return values;
}

} // namespace

namespace {

// Of 300 answers 30 are large, with 500000 letters each, which makes about 15 million bytes to
// pass through the small window.
constexpr int kBurstAnswers = 300;
// This many questions are sent before the first answer is read; afterwards one more follows each
// answer.
constexpr int kBurstInFlight = 50;

sockaddr_in loopback(quint16 port)
{
    // Port and address are stored in network byte order. Port 0 lets bind() choose a free one.
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A small window keeps the sender's kernel buffer full; reads give up
// after a while.
void narrowWindow(int descriptor)
{
    // Set before connecting or listening, so that the small window already holds when the link is
    // made.
    const int window = 4096;
    ::setsockopt(descriptor, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    // After 30 s without data a read fails, which ends the reading thread instead of leaving it to
    // wait for ever.
    const struct timeval patience = {30, 0};
    ::setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
}

// Reads frames until `count` have come or the link ends, noting each one's
// number and whether it was a large one; onFrame follows each.
void readHeads(int descriptor, int count, QStringList* heads, qint64* received, const std::function<void()>& onFrame)
{
    // Keeps the beginning of a frame that one recv() has cut until the next one brings more of it.
    QByteArray bytes;
    std::vector<char> chunk(65536);
    while (heads->size() < count) {
        const ssize_t got = ::recv(descriptor, chunk.data(), chunk.size(), 0);
        // Zero is the end of the link and a negative value an error or the time-out. The caller
        // recognises either by a list shorter than `count`.
        if (got <= 0)
            return;
        *received += got;
        bytes.append(chunk.data(), int(got));
        for (const QVariant& value : framesIn(&bytes)) {
            // '17:bbb...' is longer than 500000 characters and is noted as '17:big', so the lists
            // stay small while number and size can still be checked.
            const QString text = value.toString();
            *heads << (text.size() > 500000 ? text.section(QLatin1Char(':'), 0, 0) + QLatin1String(":big") : text);
            // Called after the entry has been added, once per frame, even when several came in one
            // piece.
            onFrame();
        }
    }
}

// What the peers expect: every tenth answer from the seventh on is large.
QString headOf(int i)
{
    // 7 gives '7:big' and 8 gives '8'. The condition has to match the one in the scripts that send
    // the large texts.
    return QString::number(i) + QLatin1String(i % 10 == 7 ? ":big" : "");
}

// A peer on a thread of its own with a small window: it keeps a number of
// questions in flight, so that the script answers while the kernel is
// taking part of a large answer, and room comes back while the rest still
// waits in the client's thread.
struct BurstPeer
{
    explicit BurstPeer(quint16 port)
    {
        descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        narrowWindow(descriptor);
        const sockaddr_in address = loopback(port);
        // The connect can block on the test's thread without harm: the system completes it for a
        // listening socket before the server's event loop runs. The thread is started only for a
        // working link.
        connected = ::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (connected)
            thread = std::thread([this] { run(); });
    }
    ~BurstPeer()
    {
        // The thread uses the descriptor and the lists, so it has to end before the descriptor is
        // closed and the members go.
        if (thread.joinable())
            thread.join();
        ::close(descriptor);
    }

    void ask(int question)
    {
        // Called from the peer's thread. MSG_NOSIGNAL turns writing to a closed link into an
        // error, where the default signal would end the whole test program.
        const QByteArray frame = frameOf(QString::number(question));
        ::send(descriptor, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL);
    }
    void run()
    {
        int asked = 0;
        // 50 questions go out first, then each answer brings the next, so 50 stay open until
        // question 299 has been sent and the number runs down from there.
        while (asked < kBurstInFlight)
            ask(asked++);
        readHeads(descriptor, kBurstAnswers, &heads, &received, [this, &asked] {
            if (asked < kBurstAnswers)
                ask(asked++);
        });
        // Set last, when `heads` and `received` are final; the test looks at those two after it
        // has seen the flag and joined the thread.
        done.store(true);
    }

    int descriptor = -1;
    bool connected = false;
    QStringList heads;
    qint64 received = 0;
    std::atomic<bool> done{false};
    std::thread thread;
};

// A listener whose one peer reads on a thread of its own through a small
// window, all that a script client sends.
struct SlowListener
{
    SlowListener()
    {
        descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        narrowWindow(descriptor);
        // getsockname() below overwrites this address with the port that bind() has chosen, and
        // `port` is taken from it.
        sockaddr_in address = loopback(0);
        socklen_t size = sizeof address;
        // The first step that fails leaves `listening` false and skips the rest.
        listening = ::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
            && ::listen(descriptor, 1) == 0
            && ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &size) == 0;
        port = ntohs(address.sin_port);
    }
    ~SlowListener()
    {
        if (thread.joinable())
            thread.join();
        ::close(descriptor);
    }

    void read(int count)
    {
        // May be called once per listener: assigning to a thread that has not been joined ends the
        // program.
        thread = std::thread([this, count] {
            // Waits for the script client. The read time-out set on the listening socket also
            // limits this wait on Linux, and after a failure the reads end at once, so the
            // destructor's join comes back.
            const int peer = ::accept(descriptor, nullptr, nullptr);
            narrowWindow(peer);
            readHeads(peer, count, &heads, &received, [] {});
            ::close(peer);
            done.store(true);
        });
    }

    int descriptor = -1;
    bool listening = false;
    quint16 port = 0;
    QStringList heads;
    qint64 received = 0;
    std::atomic<bool> done{false};
    std::thread thread;
};

} // namespace

// Small answers between ones that fill the kernel's buffer: some leave on
// the script's thread, the rest through the client's thread, all in the
// order given; the counters count each.
void tst_VORNTcpServer::burstKeepsOrderAndCount()
{
    // join() on an array of 500001 empty places gives 500000 letters. The answer repeats the
    // question's number, so the peer can check the order from the numbers alone.
    startServer(QStringLiteral(
        "echo = false; var big = new Array(500001).join('b');"
        "s.readyRead.connect(function (m, d) { var i = Number(m);"
        "  s.sendClient(i % 10 == 7 ? i + ':' + big : String(i), d); });"));
    BurstPeer peer(serverPort());
    QVERIFY(peer.connected);
    // Polling keeps this thread's event loop running, which the server needs to receive the
    // questions and answer them. Before the client is registered the expression gives other text
    // and is simply tried again.
    QTRY_COMPARE_WITH_TIMEOUT(js(QStringLiteral("String(s.getClient(s.clientDescriptors[0]).outCount)")),
                              QString::number(kBurstAnswers), 30000);
    // The last answers may still wait to be written on this thread.
    QTRY_VERIFY_WITH_TIMEOUT(peer.done.load(), 30000);
    // Joining is possible only after `done`: a blocking join earlier would stop the loop that
    // still has to write what the peer is waiting for.
    peer.thread.join();
    // The number is checked first, because at() must not be called beyond the end of a shorter
    // list.
    QCOMPARE(peer.heads.size(), kBurstAnswers);
    for (int i = 0; i < kBurstAnswers; ++i)
        QCOMPARE(peer.heads.at(i), headOf(i));
    // Both sides count whole frames with their heads, so the sums must be equal to the byte. The
    // peer keeps its socket open until it is destroyed, so the client can still be queried here.
    QCOMPARE(js(QStringLiteral("String(s.getClient(s.clientDescriptors[0]).outCountBytes)")),
             QString::number(peer.received));
}

// A script client's large messages between small ones: the kernel takes
// part at once and the socket the rest, and the small ones behind wait.
void tst_VORNTcpServer::clientBurstKeepsOrder()
{
    constexpr int kMessages = 60;
    SlowListener listener;
    QVERIFY(listener.listening);
    // The reading thread is started before the script connects, so it is there to take the
    // connection and empty the window.
    listener.read(kMessages);
    m_net.eval(QStringLiteral("var big = new Array(500001).join('b'); var c = new VORNTcpClient('c');"));
    QVERIFY(m_net.eval(QStringLiteral("c.connectToServer('127.0.0.1', %1, 3000)").arg(listener.port)).toBool());
    // The 60 messages are handed over in one script call, 6 of them large: 7, 17 and so on up to
    // 57.
    m_net.eval(QStringLiteral("for (var i = 0; i < %1; ++i) c.sendMessage(i % 10 == 7 ? i + ':' + big : String(i));")
                   .arg(kMessages));
    // The waiting runs the event loop, through which the socket sends what the system did not take
    // at once.
    QTRY_VERIFY_WITH_TIMEOUT(listener.done.load(), 30000);
    listener.thread.join();
    QCOMPARE(listener.heads.size(), kMessages);
    for (int i = 0; i < kMessages; ++i)
        QCOMPARE(listener.heads.at(i), headOf(i));
    QCOMPARE(js(QStringLiteral("String(c.outCountBytes)")), QString::number(listener.received));
}

void tst_VORNTcpServer::batchBeforeTheEnd_data()
{
    QTest::addColumn<bool>("reset");
    QTest::newRow("peer closes") << false;
    QTest::newRow("peer resets") << true;
}

// Many messages in one piece, then the end: the script gets all of them,
// in order, before it hears of the end.
void tst_VORNTcpServer::batchBeforeTheEnd()
{
    QFETCH(bool, reset);
    constexpr int kMessages = 500;
    // This handler is connected after the one from startServer, so its entry follows 'disconnected
    // localhost' and is the last in `events`. It notes how many messages the script had at that
    // moment.
    startServer(QStringLiteral("echo = false;"
                               "s.disconnected.connect(function () { events.push('end after ' + got.length); });"));
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, serverPort());
    QVERIFY(peer.waitForConnected(5000));
    QByteArray batch;
    QStringList sent;
    for (int i = 0; i < kMessages; ++i) {
        sent << QString::number(i);
        batch += frameOf(sent.last());
    }
    // The 500 frames go out in one write, so the server has many of them to deliver when the end
    // of the link reaches it.
    peer.write(batch);
    // The write must have reached the system before the link is ended, above all for the reset,
    // which does not wait for data.
    QVERIFY(peer.waitForBytesWritten(5000));
    if (reset) {
        const struct linger hard = {1, 0};
        ::setsockopt(int(peer.socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    peer.close();
    // Any smaller number would mean that the end was reported while messages were still waiting
    // for the script.
    QTRY_COMPARE(js(QStringLiteral("events[events.length - 1]")), QStringLiteral("end after %1").arg(kMessages));
    QCOMPARE(js(QStringLiteral("got.join()")), sent.join(QLatin1Char(',')));
}

// How a peer ends while the script is still answering it.
enum class Ending { PeerCloses, PeerResets, ScriptRemoves };

void tst_VORNTcpServer::sendsRacingTheirEnd_data()
{
    QTest::addColumn<int>("ending");
    QTest::newRow("peer closes") << int(Ending::PeerCloses);
    QTest::newRow("peer resets") << int(Ending::PeerResets);
    QTest::newRow("script removes the client") << int(Ending::ScriptRemoves);
}

// Each answer burst races the end of its link, many links at once; the
// peers that come next take the descriptor numbers just freed and must get
// their own answers only, and a removed client all of them.
void tst_VORNTcpServer::sendsRacingTheirEnd()
{
    QFETCH(int, ending);
    const bool removes = Ending(ending) == Ending::ScriptRemoves;
    constexpr int kAnswers = 200;
    // A text beginning with 'peer' gets 200 answers and, if asked for, the removal straight after
    // them. Other texts, such as the one from verifyEchoes, get one answer and keep their client.
    startServer(QStringLiteral(
        "echo = false; var removes = %1;"
        "s.readyRead.connect(function (m, d) { var racing = m.indexOf('peer') == 0;"
        "  for (var i = 0; i < (racing ? %2 : 1); ++i) s.sendClient(m, d);"
        "  if (removes && racing) s.removeClient(d); });")
                    .arg(removes ? "true" : "false")
                    .arg(kAnswers));
    // 8 rounds of 16 links make 128 links and up to 25600 answers. The links of one round end
    // before the next begins, which frees descriptor numbers for reuse.
    constexpr int kRounds = 8;
    constexpr int kPeers = 16;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::unique_ptr<QTcpSocket>> peers;
        for (int i = 0; i < kPeers; ++i) {
            peers.push_back(std::make_unique<QTcpSocket>());
            peers.back()->connectToHost(QHostAddress::LocalHost, serverPort());
        }
        // The questions go out only after the whole round has been told to connect, so the bursts
        // of many links overlap.
        for (int i = 0; i < kPeers; ++i) {
            QVERIFY(peers[size_t(i)]->waitForConnected(5000));
            peers[size_t(i)]->write(frameOf(QStringLiteral("peer %1.%2").arg(round).arg(i)));
        }
        for (int i = 0; i < kPeers; ++i) {
            QTcpSocket& peer = *peers[size_t(i)];
            const QString own = QStringLiteral("peer %1.%2").arg(round).arg(i);
            // The first whole frame shows that the burst has begun. For the two endings made by
            // the peer, the rest may still be on its way when the link is cut.
            QByteArray bytes = readFrame(peer);
            // The removal runs on this thread: a blocking wait would hold it off.
            if (removes) {
                QTRY_VERIFY_WITH_TIMEOUT(peer.state() != QAbstractSocket::ConnectedState, 20000);
                // What arrived before the end can still be read from the closed socket and is
                // joined to the first frame.
                bytes += peer.readAll();
            }
            const QVariantList values = framesIn(&bytes);
            QVERIFY2(!values.isEmpty(), qPrintable(own));
            // Another peer's text here would mean that an answer followed a descriptor number to
            // its next owner.
            for (const QVariant& value : values)
                QCOMPARE(value.toString(), own);
            if (removes) {
                // A removed client has to get its full 200 answers, with no cut frame left over.
                // For the other endings the number depends on timing and is not checked.
                QCOMPARE(values.size(), kAnswers);
                QVERIFY(bytes.isEmpty());
                continue;
            }
            if (Ending(ending) == Ending::PeerResets) {
                // As in the tests above, a linger time of 0 makes the close below a reset.
                const struct linger hard = {1, 0};
                ::setsockopt(int(peer.socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            }
            peer.close();
        }
    }
    QTRY_COMPARE(js(QStringLiteral("String(s.clientCount)")), QStringLiteral("0"));
    // After all the races the server must still take a new client and answer it.
    verifyEchoes();
}

VORN_POST_TEST_MAIN(tst_VORNTcpServer)
#include "tst_vorntcpserver.moc"
