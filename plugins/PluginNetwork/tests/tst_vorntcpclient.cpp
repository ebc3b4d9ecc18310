/*
 * Drives a script TCP client over loopback. Each test runs in a freshly started post with a new
 * peer object: connectClient() creates the client c, applies the properties the test needs,
 * connects and waits for the peer to see it, after which either side sends and the script array
 * got is polled for the result. Tests of refusals, TLS and slow or resetting peers make the
 * connection themselves. State is often read as one script expression joined with bars, so a
 * single comparison covers many properties.
 */
#include <QtTest>

#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QTcpServer>
#include <future>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "loopbackpeer.h"
#include "netposthost.h"
#include "testcertificates.h"

// The script TCP client against a peer over loopback: framed messages in
// every payload form, the raw cutting rules, the property limits, the
// address texts, closing, the TLS checks and the reader's time limits.
class tst_VORNTcpClient : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void newClientDefaults();
    void propertyLimits_data();
    void propertyLimits();
    void framedRoundTrips_data();
    void framedRoundTrips();
    void rawCutting_data();
    void rawCutting();
    void rawSending_data();
    void rawSending();
    void rawInputMustDecrypt();
    void greetingIsDelivered();
    void addressTexts();
    void closeConnectionResets();
    void connectRefusals_data();
    void connectRefusals();
    void refusedPortFailsAtOnce();
    void disconnectAllDropsHandlers();
    void markCloseEndsAWait();
    void tricklingPeerIsCut();
    void sendsAfterAResetReachNoOtherSocket();
    void tlsChecks_data();
    void tlsChecks();

private:
    // A client `c` in the post, connected to the peer, gathering what it
    // receives in `got` (texts as they are, bytes as "hex:" and their hex).
    void connectClient(const QString& setup = QString());

    NetPostHost m_net;
    // Made in init() and deleted in cleanup() for every row, so settings such as echo and greeting
    // do not reach the next one.
    LoopbackPeer* m_peer = nullptr;
};

namespace {

// Spaces only set the bytes apart for the reader: 00 03 41 gives three bytes.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

const char kGather[] =
    "var got = []; function show(m) {"
    "  if (typeof m == 'string') return m;"
    "  return m && typeof m.toHex == 'function' ? 'hex:' + m.toHex(true, '').toLowerCase() : JSON.stringify(m); }"
    "function gather(m) { got.push(show(m)); }";

} // namespace

void tst_VORNTcpClient::initTestCase()
{
    // The certificates are made once for the whole run; if that fails, Qt Test skips the tests,
    // those without TLS too.
    QVERIFY2(TestCertificates::make(), qPrintable(TestCertificates::error()));
}

void tst_VORNTcpClient::init()
{
    QVERIFY(m_net.start());
    m_net.eval(QLatin1String(kGather));
    m_peer = new LoopbackPeer;
}

void tst_VORNTcpClient::cleanup()
{
    // The post stops first, so the peer still exists while the script side shuts down.
    m_net.stop();
    delete m_peer;
    m_peer = nullptr;
}

// Applies setup before connecting, because a greeting may arrive with the connection. The peer is
// started here unless it already listens, so echo and greeting are set on it before the call. The
// final wait makes sure the peer has taken the client in before a test lets it send.
void tst_VORNTcpClient::connectClient(const QString& setup)
{
    if (!m_peer->isListening())
        QVERIFY(m_peer->start());
    m_net.eval(QStringLiteral("var c = new VORNTcpClient('c'); c.readyRead.connect(gather); %1").arg(setup));
    QVERIFY(m_net.eval(QStringLiteral("c.connectToServer('127.0.0.1', %1, 3000)").arg(m_peer->serverPort())).toBool());
    QTRY_COMPARE(m_peer->clients(), 1);
}

// lastErr starts at -1 because 0 already is a real code, ConnectionRefusedError. clientInfo()
// shows as false in the joined text, as there is no connection to describe. 67108864 is 64 MiB.
void tst_VORNTcpClient::newClientDefaults()
{
    m_net.eval(QStringLiteral("var c = new VORNTcpClient();"));
    const QString state = m_net.eval(QStringLiteral(
        "[c.protoSelf, c.timeout, c.intrval, c.verifyMode, c.lastErr, c.tcpVer, c.mode, c.sslProto, c.sslBitsUsed,"
        " c.socketDescriptor, c.clientInfo(), c.isLocal, c.isConnected, c.maxFrameSize, c.compressor].join('|')")).toString();
    QCOMPARE(state, QStringLiteral("1|2000|5|AutoVerifyPeer|-1|0|без шифрования|UnknownProtocol|-1|0|false|false|false|"
                                   "67108864|false"));
}

// Numbers out of range are not refused but folded or clamped. The rawLength rows fit a rule that
// keeps the low four bits and turns a result above 8 into 0: 24 gives 8, 20 gives 4, while 12, 9
// and -1 (15) give 0. rawLenAdd wraps as one byte, 300 - 256 = 44.
void tst_VORNTcpClient::propertyLimits_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("read");
    QTest::newRow("rawLength 12") << "rawLength" << "12" << "0";
    QTest::newRow("rawLength 9") << "rawLength" << "9" << "0";
    QTest::newRow("rawLength -1") << "rawLength" << "-1" << "0";
    QTest::newRow("rawLength 24") << "rawLength" << "24" << "8";
    QTest::newRow("rawLength 20") << "rawLength" << "20" << "4";
    QTest::newRow("rawOffset 600") << "rawOffset" << "600" << "600";
    QTest::newRow("rawOffset 1536") << "rawOffset" << "1536" << "1535";
    QTest::newRow("rawOffset -5") << "rawOffset" << "-5" << "0";
    QTest::newRow("rawLenAdd 300") << "rawLenAdd" << "300" << "44";
    QTest::newRow("rawLenAdd -1") << "rawLenAdd" << "-1" << "255";
    QTest::newRow("intrval 0") << "intrval" << "0" << "1";
    QTest::newRow("intrval 200") << "intrval" << "200" << "25";
    QTest::newRow("maxFrameSize") << "maxFrameSize" << "4294967295" << "268435456";
    QTest::newRow("send buffer") << "optSendBufferSizeSocket" << "5000000" << "1048576";
    QTest::newRow("path mtu") << "optPathMtuSocket" << "20000" << "16384";
    QTest::newRow("low delay") << "optLowDelay" << "7" << "1";
    // Reads back as a signed byte: 200 - 256 = -56. rawCutting() shows that this value still
    // matches the byte C8.
    QTest::newRow("stopChar 200") << "stopChar" << "200" << "-56";
    QTest::newRow("stopChar 255") << "stopChar" << "255" << "-1";
    // The property text may carry statements ahead of the property: this row runs c.protoSelf = 0;
    // c.crypt = true; and then reads c.crypt.
    QTest::newRow("crypt without extension") << "protoSelf = 0; c.crypt" << "true" << "false";
    QTest::newRow("compressor in raw mode") << "raw = true; c.compressor" << "true" << "false";
    // Assigns compressor to itself, which fits the common pattern without changing what raw = true
    // left behind.
    QTest::newRow("raw clears compressor") << "compressor = true; c.raw = true; c.compressor" << "c.compressor" << "false";
}

void tst_VORNTcpClient::propertyLimits()
{
    QFETCH(QString, property);
    QFETCH(QString, written);
    m_net.eval(QStringLiteral("var c = new VORNTcpClient(); c.%1 = %2;").arg(property, written));
    // Takes the last word, whose c. prefix is dropped below, so protoSelf = 0; c.crypt is read
    // back as crypt, while a plain name such as rawLength stays whole.
    const QString last = property.section(QLatin1Char(' '), -1);
    QTEST(m_net.eval(QStringLiteral("String(c.%1)").arg(last.startsWith(QLatin1String("c.")) ? last.mid(2) : last)).toString(),
          "read");
}

void tst_VORNTcpClient::framedRoundTrips_data()
{
    NetPostHost::addFramingRows();
}

void tst_VORNTcpClient::framedRoundTrips()
{
    QFETCH(int, extension);
    QFETCH(bool, compress);
    QFETCH(bool, encrypt);
    VornFraming echo;
    echo.setProtoSelf(quint8(extension));
    echo.setCompressor(compress);
    echo.setPassword(QStringLiteral("общий пароль"));
    echo.setCrypt(encrypt);
    m_peer->echo = &echo;
    // crypt is set last, after the extension it depends on and the password it is to use. Without
    // a password it would bring its own, as closeConnectionResets() shows.
    connectClient(QStringLiteral("c.protoSelf = %1; c.compressor = %2; c.cryptPsw = 'общий пароль'; c.crypt = %3;")
                      .arg(extension)
                      .arg(compress ? "true" : "false", encrypt ? "true" : "false"));
    // Asking for encryption takes effect only with extension 1; with another extension the
    // messages go unencrypted and must still come back intact.
    QCOMPARE(m_net.eval(QStringLiteral("c.crypt")).toBool(), encrypt && extension == 1);
    m_net.eval(QStringLiteral("c.sendMessage('текст'); c.sendMessage({a: 1, b: ['x', 2]});"
                              "var bytes = new ByteArray(); bytes.append('ab'); c.sendMessage(bytes);"));
    QTRY_COMPARE(m_net.eval(QStringLiteral("got.length")).toInt32(), 3);
    QCOMPARE(m_net.eval(QStringLiteral("got[0] + '|' + JSON.stringify(c.outCount)")).toString(), QStringLiteral("текст|3"));
    QCOMPARE(m_net.eval(QStringLiteral("got[1]")).toString(), QStringLiteral("{\"a\":1,\"b\":[\"x\",2]}"));
    QCOMPARE(m_net.eval(QStringLiteral("got[2]")).toString(), QStringLiteral("hex:6162"));
    QCOMPARE(m_net.eval(QStringLiteral("c.inCount")).toInt32(), 3);
}

void tst_VORNTcpClient::rawCutting_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QString>("expected");
    // The length is big-endian, and rawLenAdd adds the bytes it does not count, here the field
    // itself: 00 03 gives a packet of 3 + 2 = 5 bytes. The delivered packet keeps its length
    // field.
    const QString lengthField = QStringLiteral("c.raw = true; c.bin = true; c.rawLength = 2; c.rawLenAdd = 2;");
    QTest::newRow("length field") << lengthField << QList<QByteArray>{hex("00 03 41 42 43")} << "hex:0003414243";
    QTest::newRow("length field in pieces") << lengthField << QList<QByteArray>{hex("00"), hex("03 41"), hex("42 43")}
                                            << "hex:0003414243";
    QTest::newRow("two packets in one write")
        << lengthField << QList<QByteArray>{hex("00 01 41 00 02 42 43")} << "hex:000141|hex:00024243";
    // The length is the byte at index 1, value 3, with nothing added, so the packet is 07 03 09
    // and the 08 is not part of it.
    QTest::newRow("length field at an offset")
        << "c.raw = true; c.bin = true; c.rawOffset = 1; c.rawLength = 1;" << QList<QByteArray>{hex("07 03 09 08")}
        << "hex:070309";
    // The stop character stays at the end of its packet, and B is held back until the next chunk
    // completes it.
    QTest::newRow("stop character") << "c.raw = true; c.stopChar = 10;" << QList<QByteArray>{"A\nB", "C\n"}
                                    << "A\n|BC\n";
    QTest::newRow("stop character 200") << "c.raw = true; c.bin = true; c.stopChar = 200;"
                                        << QList<QByteArray>{hex("01 C8 02")} << "hex:01c8";
    // What follows the stop word in the same chunk, here the newline, is delivered with it.
    QTest::newRow("stop word") << "c.raw = true; c.stopWord = 'END';" << QList<QByteArray>{"a\n", "b END\n"}
                               << "a\nb END\n";
    QTest::newRow("what arrived") << "c.raw = true;" << QList<QByteArray>{"hello"} << "hello";
    // The size is given so that the bytes behind the zero are really sent; without bin the text is
    // cut there.
    QTest::newRow("text ends at a zero byte") << "c.raw = true;" << QList<QByteArray>{QByteArray("ab\0cd", 5)} << "ab";
    // The 200 bytes come out as packets of 136 and 56; the last 8 are not delivered.
    QByteArray packets(200, '\0');
    packets[4] = 2;
    packets[17] = 0x0A;
    QTest::newRow("packet header") << "c.raw = true; c.bin = true; c.enable_proto(true);" << QList<QByteArray>{packets}
                                   << QStringLiteral("hex:") + QString::fromLatin1(packets.left(136).toHex()) + "|hex:"
            + QString::fromLatin1(QByteArray(56, '\0').toHex());
}

void tst_VORNTcpClient::rawCutting()
{
    QFETCH(QString, setup);
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QString, expected);
    connectClient(setup);
    m_peer->sendSpaced(chunks, 30);
    QTRY_COMPARE(m_net.eval(QStringLiteral("got.join('|')")).toString(), expected);
}

void tst_VORNTcpClient::rawSending_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("result");
    // The result counts bytes, not characters: é takes two in UTF-8, so these two characters give
    // 3.
    QTest::newRow("text as UTF-8") << "'hé'" << QByteArray("h\xC3\xA9") << 3;
    QTest::newRow("small number as one byte") << "65" << QByteArray("A") << 1;
    QTest::newRow("byte list") << "[1, 2, 3]" << hex("01 02 03") << 3;
    QTest::newRow("boolean refused") << "true" << QByteArray() << 0;
}

void tst_VORNTcpClient::rawSending()
{
    QFETCH(QString, message);
    QFETCH(QByteArray, bytes);
    connectClient(QStringLiteral("c.raw = true; c.stopChar = 10;"));
    QTEST(m_net.eval(QStringLiteral("c.sendMessage(%1)").arg(message)).toInt32(), "result");
    // The dot marks the end: for the refused boolean the peer must hold the dot alone, which
    // proves that nothing went out before it.
    m_net.eval(QStringLiteral("c.sendMessage('.')"));
    QTRY_COMPARE(m_peer->received(), bytes + '.');
    if (bytes.isEmpty())
        QVERIFY(m_net.host.logHas(QStringLiteral("тип данных 'bool' (1) не поддерживается")));
}

// With crypt on, raw input that does not decrypt is dropped, never handed
// on as it came.
void tst_VORNTcpClient::rawInputMustDecrypt()
{
    connectClient(QStringLiteral("c.raw = true; c.cryptPsw = 'ключ'; c.crypt = true;"));
    m_peer->send("0123456789");
    // Waiting for the log before the next send keeps the two inputs apart. Raw mode without a
    // cutting rule takes what arrived as one message, so together they would not decrypt.
    QTRY_VERIFY(m_net.host.logHas(QStringLiteral("ошибка расшифровки сообщения")));
    bool encrypted = false;
    m_peer->send(VornFraming::encryptBytes(QStringLiteral("секрет").toUtf8(), QStringLiteral("ключ"), &encrypted));
    QVERIFY(encrypted);
    QTRY_COMPARE(m_net.eval(QStringLiteral("got.join('|')")).toString(), QStringLiteral("секрет"));
    QCOMPARE(m_net.eval(QStringLiteral("c.inCount")).toInt32(), 1);
}

void tst_VORNTcpClient::greetingIsDelivered()
{
    VornFraming framing;
    framing.setProtoSelf(1);
    // Set before connectClient(), since the peer can greet only a client that connects afterwards.
    m_peer->greeting = framing.encode(QStringLiteral("привет"));
    connectClient();
    QTRY_COMPARE(m_net.eval(QStringLiteral("got.join('|')")).toString(), QStringLiteral("привет"));
}

void tst_VORNTcpClient::addressTexts()
{
    connectClient();
    // Loopback addresses read as localhost. On a plain connection sslBitsUsed is 0 instead of the
    // -1 of a new client, and clientInfo() has 12 fields against 19 with TLS.
    QCOMPARE(m_net.eval(QStringLiteral("[c.peerAddress, c.peerAddressV6, c.localAddress, c.peerPort == %1,"
                                       " c.tcpVer, c.isLocal, c.isWork, Object.keys(c.clientInfo()).length,"
                                       " c.clientInfo().addr, c.sslProto, c.sslEncrypt, c.sslBitsUsed].join('|')")
                                   .arg(m_peer->serverPort()))
                 .toString(),
             QStringLiteral("localhost|localhost|localhost|true|4|true|true|12|localhost|NoEncrypted|NoEncrypted|0"));
}

void tst_VORNTcpClient::closeConnectionResets()
{
    connectClient(QStringLiteral("c.crypt = true;"));
    // Turning crypt on without a password yields one of at least 32 characters.
    QVERIFY(m_net.eval(QStringLiteral("c.cryptPsw.length >= 32 && c.sendMessage('x') > 0")).toBool());
    m_net.eval(QStringLiteral("c.closeConnection();"));
    // Closing resets the counter, the encryption and the password as well as the link; the empty
    // place in the expected text is the password.
    QCOMPARE(m_net.eval(QStringLiteral("[c.isConnected, c.outCount, c.crypt, c.cryptPsw, c.sendMessage('y')].join('|')"))
                 .toString(),
             QStringLiteral("false|0|false||0"));
    QTRY_COMPARE(m_peer->state(), QAbstractSocket::UnconnectedState);
    QVERIFY(m_net.eval(QStringLiteral("c.connectToServer('127.0.0.1', %1)").arg(m_peer->serverPort())).toBool());
    QVERIFY(m_net.eval(QStringLiteral("c.sendMessage('z') > 0")).toBool());
}

void tst_VORNTcpClient::connectRefusals_data()
{
    // A single argument has to be address:port, and 65536 is one past the largest port. For
    // testRemotePort the second number is a time limit, so 100 does not stand in for the port.
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("report");
    QTest::newRow("no colon") << "c.connectToServer('127.0.0.1')" << "не найден разделитель :";
    QTest::newRow("port not a number") << "c.connectToServer('127.0.0.1:x')" << "порт не определен";
    QTest::newRow("port 0 in the text") << "c.connectToServer('127.0.0.1:0')" << "порт не определен";
    QTest::newRow("port 65536") << "c.connectToServer('127.0.0.1', 65536)" << "порт не определен";
    QTest::newRow("port test without colon") << "c.testRemotePort('127.0.0.1', 100)" << "не найден разделитель :";
}

void tst_VORNTcpClient::connectRefusals()
{
    QFETCH(QString, call);
    QFETCH(QString, report);
    m_net.eval(QStringLiteral("var c = new VORNTcpClient();"));
    QCOMPARE(m_net.eval(call).toBool(), false);
    QVERIFY(m_net.host.logHas(report));
    QCOMPARE(m_net.eval(QStringLiteral("c.isWork")).toBool(), false);
}

void tst_VORNTcpClient::refusedPortFailsAtOnce()
{
    // Listening and closing again yields a port on which nothing listens, so the connection is
    // refused rather than left unanswered.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    m_net.eval(QStringLiteral("var c = new VORNTcpClient(); var codes = [];"
                              "c.error2.connect(function (e) { codes.push(e); });"));
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(m_net.eval(QStringLiteral("c.connectToServer('127.0.0.1', %1, 5000)").arg(port)).toBool(), false);
    // Far below the limit of 5000 passed to the call: the refusal has to end the wait, not the
    // clock.
    QVERIFY(clock.elapsed() < 2000);
    QCOMPARE(m_net.eval(QStringLiteral("codes.join() + '|' + c.lastErr")).toString(), QStringLiteral("ConnectionRefusedError|0"));
    QCOMPARE(m_net.eval(QStringLiteral("c.testRemotePort('127.0.0.1:%1', 2000)").arg(port)).toBool(), false);
}

void tst_VORNTcpClient::disconnectAllDropsHandlers()
{
    VornFraming framing;
    framing.setProtoSelf(1);
    connectClient();
    m_net.eval(QStringLiteral("c.disconnectAll();"));
    m_peer->send(framing.encode(1));
    // inCount shows that the message was received; only then does an empty got prove that the
    // handler was gone.
    QTRY_COMPARE(m_net.eval(QStringLiteral("c.inCount")).toInt32(), 1);
    QCOMPARE(m_net.eval(QStringLiteral("got.length")).toInt32(), 0);
    m_net.eval(QStringLiteral("c.readyRead.connect(gather);"));
    m_peer->send(framing.encode(2));
    QTRY_COMPARE(m_net.eval(QStringLiteral("got.join()")).toString(), QStringLiteral("2"));
}

void tst_VORNTcpClient::markCloseEndsAWait()
{
    connectClient();
    QObject* client = m_net.eval(QStringLiteral("c")).toQObject();
    QVERIFY(client);
    std::thread closer([client] {
        QThread::msleep(50);
        // The direct call runs in this thread. A queued one would wait for the client's own
        // thread, which is held in waitForReadyRead().
        QMetaObject::invokeMethod(client, "markCloseConnection", Qt::DirectConnection);
    });
    QElapsedTimer clock;
    clock.start();
    const int arrived = m_net.eval(QStringLiteral("c.waitForReadyRead(5000)")).toInt32();
    // Joined before the first check, because a failing check returns from the test and destroying
    // a joinable thread ends the program.
    closer.join();
    QCOMPARE(arrived, 0);
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(m_net.eval(QStringLiteral("[c.isConnected, c.isWork, c.sendMessage(1)].join()")).toString(),
             QStringLiteral("false,true,0"));
}

// The peer sends a frame one byte at a time from its own thread, each byte
// well within `timeout` of the last: the reader still gives up.
void tst_VORNTcpClient::tricklingPeerIsCut()
{
    std::promise<quint16> listening;
    std::atomic<bool> stop {false};
    std::thread peer([&listening, &stop] {
        QTcpServer server;
        listening.set_value(server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0);
        if (!server.waitForNewConnection(5000))
            return;
        QTcpSocket* socket = server.nextPendingConnection();
        // The length 10 00 hex announces 4096 bytes, but at most 9 + 400 are sent, so the frame is
        // never complete.
        socket->write(hex("00 00 00 00 00 00 10 00 02"));
        for (int i = 0; i < 400 && !stop; ++i) {
            socket->write("x", 1);
            socket->waitForBytesWritten(100);
            QThread::msleep(20);
        }
        delete socket;
    });
    const quint16 port = listening.get_future().get();
    QVERIFY(port != 0);
    // A byte comes about every 20 ms, so a limit of 60 that started again with each byte would not
    // run out while the peer keeps sending.
    m_net.eval(QStringLiteral("var c = new VORNTcpClient(); c.timeout = 60;"));
    QVERIFY(m_net.eval(QStringLiteral("c.connectToServer('127.0.0.1', %1, 3000)").arg(port)).toBool());
    QElapsedTimer clock;
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(m_net.host.logHas(QStringLiteral("таймаут принятия сообщения")), 5000);
    const qint64 elapsed = clock.elapsed();
    // Without the flag the join would wait for the rest of the loop, up to 400 * 20 ms = 8 s.
    stop = true;
    peer.join();
    QVERIFY2(elapsed < 3000, qPrintable(QString::number(elapsed)));
}

// A peer that resets the link makes the client's next sends fail. The
// descriptor number its socket had is then the system's to hand out again:
// here to sockets the test opens at once, which must receive nothing of
// what the script sends later.
void tst_VORNTcpClient::sendsAfterAResetReachNoOtherSocket()
{
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    m_net.eval(QStringLiteral("var c = new VORNTcpClient('c');"));
    QVERIFY(m_net.eval(QStringLiteral("c.connectToServer('127.0.0.1', %1, 3000)").arg(listener.serverPort())).toBool());
    QVERIFY(listener.hasPendingConnections() || listener.waitForNewConnection(3000));
    QTcpSocket* accepted = listener.nextPendingConnection();
    const int peer = int(accepted->socketDescriptor());
    // Linger switched on with a time of 0 makes closing the socket send a reset instead of an
    // orderly end.
    const linger reset {1, 0};
    QCOMPARE(::setsockopt(peer, SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
    accepted->abort();
    // The script sends before its event loop has seen the reset.
    m_net.run(QStringLiteral("for (var i = 0; i < 3; ++i) c.sendMessage('до сброса');"));
    QList<QTcpSocket*> others;
    // New sockets get the lowest free descriptor numbers, so several opened at once are likely to
    // include the one the client gave up.
    for (int i = 0; i < 8; ++i) {
        auto* other = new QTcpSocket(this);
        other->connectToHost(QHostAddress::LocalHost, listener.serverPort());
        QVERIFY(other->waitForConnected(3000));
        others << other;
    }
    m_net.run(QStringLiteral("for (var i = 0; i < 20; ++i) c.sendMessage('после сброса');"));
    QList<QTcpSocket*> served;
    // The loop ends when 200 ms pass without a new connection; the size check then makes sure that
    // the far end of each socket is looked at.
    while (listener.hasPendingConnections() || listener.waitForNewConnection(200))
        served << listener.nextPendingConnection();
    QCOMPARE(served.size(), others.size());
    for (QTcpSocket* socket : qAsConst(served)) {
        socket->waitForReadyRead(100);
        // A message written to a reused descriptor would show up here, at the far end of that
        // socket.
        QCOMPARE(socket->bytesAvailable(), qint64(0));
    }
    qDeleteAll(others);
    qDeleteAll(served);
}

void tst_VORNTcpClient::tlsChecks_data()
{
    // ignoreSelfSigned lets an unknown issuer pass but not a certificate for another host. Adding
    // the root makes the server set pass without it.
    QTest::addColumn<QString>("set");
    QTest::addColumn<bool>("ignoreSelfSigned");
    QTest::addColumn<bool>("trustCa");
    QTest::addColumn<bool>("connects");
    QTest::newRow("self-signed refused") << "self" << false << false << false;
    QTest::newRow("self-signed passed") << "self" << true << false << true;
    QTest::newRow("other host refused") << "other" << true << false << false;
    QTest::newRow("unknown issuer passed") << "server" << true << false << true;
    QTest::newRow("trusted root") << "server" << false << true << true;
}

void tst_VORNTcpClient::tlsChecks()
{
    QFETCH(QString, set);
    QFETCH(bool, ignoreSelfSigned);
    QFETCH(bool, trustCa);
    QFETCH(bool, connects);
    // The default configuration belongs to the whole process. It is kept here and put back
    // straight after connecting, ahead of the comparison that may return, so that what a row
    // changes in it does not decide the outcome of the next.
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    QVERIFY(m_peer->start(TestCertificates::key(set), TestCertificates::certificate(set)));
    m_net.eval(QStringLiteral("var c = new VORNTcpClient(); c.ssl = true; c.ignoreSelfSignSsl = %1; c.readyRead.connect(gather);")
                   .arg(ignoreSelfSigned ? "true" : "false"));
    if (trustCa)
        QVERIFY(m_net.eval(QStringLiteral("c.addRootCert('%1')").arg(TestCertificates::caCertificate())).toBool());
    const bool ok = m_net.eval(QStringLiteral("c.connectToServer('127.0.0.1', %1, 5000)").arg(m_peer->serverPort())).toBool();
    QSslConfiguration::setDefaultConfiguration(saved);
    QCOMPARE(ok, connects);
    if (!connects) {
        QCOMPARE(m_net.eval(QStringLiteral("c.isEncrypted")).toBool(), false);
        return;
    }
    QCOMPARE(m_net.eval(QStringLiteral("[c.isEncrypted, c.mode, c.sslProto.indexOf('TLSv1') == 0, c.sslBitsUsed > 0,"
                                       " Object.keys(c.clientInfo()).length].join('|')"))
                 .toString(),
             QStringLiteral("true|SSL клиент|true|true|19"));
    // A message over the encrypted link shows that it carries frames, not only that the handshake
    // succeeded.
    VornFraming framing;
    framing.setProtoSelf(1);
    m_peer->send(framing.encode(QStringLiteral("шифр")));
    QTRY_COMPARE(m_net.eval(QStringLiteral("got.join()")).toString(), QStringLiteral("шифр"));
}

VORN_POST_TEST_MAIN(tst_VORNTcpClient)
#include "tst_vorntcpclient.moc"
