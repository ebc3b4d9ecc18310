/*
 * Drives a script object made with `new VORNTcpScaner()` through a NetPostHost and compares what
 * the script reports with the expected text. A fresh host, scanner `sc` and list `got` are set up
 * before each test row, and a handler on readyRead turns what arrives into text in `got`. Most
 * tests start the loopback peer first, because its port number has to be written into the script
 * code. Results that depend on data travelling through the event loop are polled with QTRY macros,
 * the rest are read straight from the evaluated expression.
 */
#include <QtTest>

#include <QtNetwork/QTcpServer>

#include "loopbackpeer.h"
#include "netposthost.h"
#include "testcertificates.h"

// The port scanner: port tests over a range of loopback ports, over TLS,
// its host-and-port texts, raw length fields, framed messages and limits.
class tst_VORNTcpScaner : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void scanRangeWithOneOpenPort();
    void tlsPortTests_data();
    void tlsPortTests();
    void handshakeThatNeverComesTimesOut();
    void hostAndPortTexts_data();
    void hostAndPortTexts();
    void propertyLimits_data();
    void propertyLimits();
    void rawLengthField_data();
    void rawLengthField();
    void framedMessagesWithAServer();
    void verifyModeOnlyBeforeTheFirstConnect();

private:
    QString js(const QString& code) { return m_net.eval(code).toString(); }

    NetPostHost m_net;
    LoopbackPeer* m_peer = nullptr;
};

void tst_VORNTcpScaner::initTestCase()
{
    QVERIFY2(TestCertificates::make(), qPrintable(TestCertificates::error()));
}

void tst_VORNTcpScaner::init()
{
    QVERIFY(m_net.start());
    // Strings are kept as they are, byte arrays become lower-case hex and other values become
    // JSON, so a test can compare `got.join()` with plain text whatever form the message had.
    m_net.eval(QStringLiteral("var got = []; var sc = new VORNTcpScaner();"
                              "sc.readyRead.connect(function (m) { got.push(typeof m == 'string' ? m"
                              " : (m && m.toHex ? m.toHex(true, '').toLowerCase() : JSON.stringify(m))); });"));
    m_peer = new LoopbackPeer;
}

void tst_VORNTcpScaner::cleanup()
{
    // The host is stopped first, while the peer that its script may be connected to still exists.
    m_net.stop();
    delete m_peer;
    m_peer = nullptr;
}

// Ports taken and given back again refuse connections; one stays open.
void tst_VORNTcpScaner::scanRangeWithOneOpenPort()
{
    // All five listen at the same time, so the system has to give five different ports. They are
    // closed in a second loop because a port freed earlier could be handed out again to a later
    // server.
    QList<QTcpServer*> servers;
    QStringList ports;
    for (int i = 0; i < 5; ++i) {
        servers << new QTcpServer(this);
        QVERIFY(servers.last()->listen(QHostAddress::LocalHost, 0));
        ports << QString::number(servers.last()->serverPort());
    }
    for (int i = 0; i < servers.size(); ++i) {
        if (i != 2)
            servers.at(i)->close();
    }
    QElapsedTimer clock;
    clock.start();
    // The script tests the ports one after another in list order, so the one server left open,
    // index 2, must give the third result.
    QCOMPARE(js(QStringLiteral("[%1].map(function (p) { return sc.testRemotePort('127.0.0.1', p, 2000); }).join()")
                    .arg(ports.join(QLatin1Char(',')))),
             QStringLiteral("false,false,true,false,false"));
    // Four closed ports waiting out their 2000 ms each would need 8000 ms. Staying under 3000 ms
    // shows that a refusal ends the test of a port early.
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    // The last port tested is a closed one. Its error number is 0, which in QAbstractSocket is
    // ConnectionRefusedError and does not mean success.
    QCOMPARE(js(QStringLiteral("[sc.isWork, sc.lastErr, sc.enumSocketError(sc.lastErr)].join()")),
             QStringLiteral("false,0,ConnectionRefusedError"));
    // The test object is also their parent, so when a check above fails and returns early they are
    // still freed with it.
    qDeleteAll(servers);
}

void tst_VORNTcpScaner::tlsPortTests_data()
{
    QTest::addColumn<bool>("ignoreSelfSigned");
    QTest::addColumn<bool>("open");
    QTest::newRow("self-signed refused") << false << false;
    QTest::newRow("self-signed passed") << true << true;
}

void tst_VORNTcpScaner::tlsPortTests()
{
    QFETCH(bool, ignoreSelfSigned);
    // Both rows use the same self-signed pair; just the script's ignoreSelfSignSsl differs between
    // them.
    QVERIFY(m_peer->start(TestCertificates::key("self"), TestCertificates::certificate("self")));
    m_net.eval(QStringLiteral("var t = new VORNTcpScaner(); t.ssl = true; t.ignoreSelfSignSsl = %1;")
                   .arg(ignoreSelfSigned ? "true" : "false"));
    // With host and port in one text the second argument is the time-out; with a separate port, as
    // in the range test, the time-out comes third.
    QTEST(m_net.eval(QStringLiteral("t.testRemotePort('127.0.0.1:%1', 3000)").arg(m_peer->serverPort())).toBool(),
          "open");
    QCOMPARE(js(QStringLiteral("String(t.isWork)")), QStringLiteral("false"));
}

void tst_VORNTcpScaner::handshakeThatNeverComesTimesOut()
{
    // Started without key and certificate, the peer takes the TCP connection but does not answer
    // the TLS handshake, so the port counts as closed once 300 ms are over.
    QVERIFY(m_peer->start());
    m_net.eval(QStringLiteral("sc.ssl = true; var codes = []; sc.error2.connect(function (e) { codes.push(e); });"));
    QCOMPARE(m_net.eval(QStringLiteral("sc.testRemotePort('127.0.0.1', %1, 300)").arg(m_peer->serverPort())).toBool(),
             false);
    // lastErr holds the number and error2 hands over the name of the same error. The joined list
    // also shows that the signal came exactly once.
    QCOMPARE(js(QStringLiteral("sc.lastErr + ' ' + codes.join()")), QStringLiteral("5 SocketTimeoutError"));
}

void tst_VORNTcpScaner::hostAndPortTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("connects");
    QTest::addColumn<QString>("report");
    QTest::newRow("host and port") << "127.0.0.1:PORT" << true << "";
    QTest::newRow("port after the last colon") << "127.0.0.1:x:PORT" << true << "";
    QTest::newRow("no colon") << "127.0.0.1" << false << "не найден разделитель :";
    QTest::newRow("no number") << "127.0.0.1:x" << false << "порт не определен";
}

void tst_VORNTcpScaner::hostAndPortTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, report);
    QVERIFY(m_peer->start());
    // The rows carry the word PORT because the real number is known only after the peer has
    // started.
    text.replace(QLatin1String("PORT"), QString::number(m_peer->serverPort()));
    QTEST(m_net.eval(QStringLiteral("sc.connectToServer('%1')").arg(text)).toBool(), "connects");
    if (!report.isEmpty())
        QVERIFY(m_net.host.logHas(report));
}

void tst_VORNTcpScaner::propertyLimits_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("read");
    // 1535 is the highest offset kept, and 1536 falls back to it. Other properties wrap instead:
    // rawLenAdd 300 reads 44, which is 300 - 256.
    QTest::newRow("rawOffset 1535") << "rawOffset" << "1535" << "1535";
    QTest::newRow("rawOffset 1536") << "rawOffset" << "1536" << "1535";
    QTest::newRow("rawLength 9") << "rawLength" << "9" << "0";
    QTest::newRow("rawLength 17") << "rawLength" << "17" << "1";
    QTest::newRow("rawLenAdd 300") << "rawLenAdd" << "300" << "44";
    QTest::newRow("intrval 0") << "intrval" << "0" << "1";
    // The largest 32-bit number is cut to 268435456, which is 256 MiB.
    QTest::newRow("maxFrameSize") << "maxFrameSize" << "4294967295" << "268435456";
}

void tst_VORNTcpScaner::propertyLimits()
{
    QFETCH(QString, property);
    QFETCH(QString, written);
    QTEST(js(QStringLiteral("sc.%1 = %2; String(sc.%1)").arg(property, written)), "read");
}

void tst_VORNTcpScaner::rawLengthField_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("00 03") << QByteArray::fromHex("0003414243") << "0003414243";
    // The second length byte is 0x80, which would be -128 if taken as a signed char. Read unsigned
    // it is 128, so the message is 2 + 128 = 130 bytes long.
    QTest::newRow("00 80 unsigned") << QByteArray::fromHex("0080") + QByteArray(128, 'x')
                                    << "0080" + QString::fromLatin1(QByteArray(128, 'x').toHex());
}

void tst_VORNTcpScaner::rawLengthField()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(m_peer->start());
    // The length field is two bytes wide and counts just what follows it, so rawLenAdd adds those
    // two bytes: 3 + 2 = 5 bytes for the first row. The message handed to the script includes the
    // length field.
    m_net.eval(QStringLiteral("sc.raw = true; sc.bin = true; sc.rawLength = 2; sc.rawLenAdd = 2;"));
    QVERIFY(m_net.eval(QStringLiteral("sc.connectToServer('127.0.0.1', %1)").arg(m_peer->serverPort())).toBool());
    // The peer must have taken the connection before it can send to it.
    QTRY_COMPARE(m_peer->clients(), 1);
    m_peer->send(bytes);
    QFETCH(QString, expected);
    QTRY_COMPARE(js(QStringLiteral("got.join('|')")), expected);
}

void tst_VORNTcpScaner::framedMessagesWithAServer()
{
    m_net.eval(QStringLiteral("var s = new VORNTcpServer(); s.listen_addr = '127.0.0.1'; s.serverStart();"
                              "s.readyRead.connect(function (m, d) { s.sendClient('эхо ' + m, d); });"
                              "var up = 0; sc.connected.connect(function () { ++up; });"));
    // `up == 1` is read in the same expression, so connected must have been signalled before
    // connectToServer returned.
    QVERIFY(m_net.eval(QStringLiteral("sc.connectToServer('127.0.0.1', s.listen_port, 2000) && up == 1")).toBool());
    QVERIFY(m_net.eval(QStringLiteral("sc.sendMessage('скан') > 0")).toBool());
    QTRY_COMPARE(js(QStringLiteral("got.join()")), QStringLiteral("эхо скан"));
    // The single answer has already been delivered, so a further wait of 1 ms finds nothing and
    // count_in is 1.
    QCOMPARE(js(QStringLiteral("[sc.waitForReadyRead(1), sc.isConnected, sc.peerAddress, sc.clientInfo().count_in,"
                               " Object.keys(sc.clientInfo()).length].join()")),
             QStringLiteral("false,true,localhost,1,12"));
    m_net.eval(QStringLiteral("sc.closeConnection();"));
    // Closing puts the counter back to 0 and both addresses back to their unset forms.
    QCOMPARE(js(QStringLiteral("[sc.isConnected, sc.inCount, sc.peerAddress, sc.peerAddressV6].join()")),
             QStringLiteral("false,0,0.0.0.0,::"));
}

void tst_VORNTcpScaner::verifyModeOnlyBeforeTheFirstConnect()
{
    QVERIFY(m_peer->start());
    // A short form is enough: 'q' is read back under the full name QueryPeer.
    QCOMPARE(js(QStringLiteral("sc.verifyMode = 'q'; sc.verifyMode")), QStringLiteral("QueryPeer"));
    QVERIFY(m_net.eval(QStringLiteral("sc.connectToServer('127.0.0.1', %1)").arg(m_peer->serverPort())).toBool());
    // Without an exception `name` would stay undefined and show up in the text. The mode read
    // afterwards proves that the refused value changed nothing.
    QCOMPARE(js(QStringLiteral("var name; try { sc.verifyMode = 'VerifyNone' } catch (e) { name = e.name }"
                               " name + ' ' + sc.verifyMode")),
             QStringLiteral("SyntaxError QueryPeer"));
}

VORN_POST_TEST_MAIN(tst_VORNTcpScaner)
#include "tst_vorntcpscaner.moc"
