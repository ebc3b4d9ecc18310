#include <QtTest>

#include <sys/socket.h>

#include <QScriptEngine>
#include <QtNetwork/QTcpServer>
#include <QtWebSockets/QWebSocket>

#include "rawwebsocketpeer.h"
#include "vornframing.h"
#include "vornwebsocketclient.h"
#include "vornwebsocketserver.h"

// The WebSocket client and server of scripts against each other and
// against the library's own sockets over loopback: the greeting, round
// trips of text, bytes and framed messages, the size limit, TLS from a
// key directory, and what both say about clients and settings they do not
// know.
class tst_VORNWebSocket : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void defaults();
    void clientSettings_data();
    void clientSettings();
    void sslProtoNames_data();
    void sslProtoNames();
    void greetingOnceThenMessages();
    void framedMessageArrivesAsItsBytes();
    void oversizedMessageClosedWith1009_data();
    void oversizedMessageClosedWith1009();
    void clientRefusesLargeMessages();
    void refusedFramesToldAndClosed_data();
    void refusedFramesToldAndClosed();
    void clientLimit();
    void clientThatNeverReadsIsDropped();
    void messagesBeingReceivedAreBounded();
    void urlTextWithTimeOut();
    void sendToAllAndToOne();
    void sendClientArgumentForms();
    void removeClientEndsTheConnection();
    void clientResetWhileAnsweredIsDropped();
    void unknownDescriptors();
    void serverLifecycle();
    void handshakeThatNeverCompletesTimesOut();
    void refusedConnection();
    void closeConnectionResetsEncryption();
    void keyDirectorySearch_data();
    void keyDirectorySearch();
    void tlsUntrustedCertificateFails();
    void tlsTrustedRoundTrip();

private:
    // Returns false when openssl cannot be started, fails or takes longer than 30 seconds. An
    // empty pass leaves the key file unencrypted.
    bool makePair(const QString& dir, const QString& base, const QString& commonName, const QString& pass = QString());

    // Shared by all the tests, each of which works in a subdirectory of its own. The directory is
    // removed together with the test object.
    QTemporaryDir m_keys;
};

namespace {

// A server on loopback and the port it took.
struct Server
{
    // The member initialisers below have run before this body does, so the server exists here and
    // started can be overwritten with the outcome.
    Server()
    {
        server.setListenAddr(QStringLiteral("127.0.0.1"));
        started = server.serverStart();
    }
    QString url() const { return QStringLiteral("ws://127.0.0.1:%1").arg(server.listenPort()); }
    VORNWebSocketServer server{nullptr, nullptr};
    bool started = false;
};

} // namespace

// The report signal has a const char* argument, which no QSignalSpy can
// hold: a small receiver takes the texts.
class ReportRelay : public QObject
{
    Q_OBJECT
public:
    QStringList texts;
public slots:
    void take(const char*, int, const char*, const QString& text, int) { texts << text; }
};

namespace {

// Connects by signature text because the object may be a client or a server and comes as a plain
// QObject. The text must match the declared signal, since a mismatch shows only as a warning at
// run time and leaves the relay empty.
void collect(QObject* object, ReportRelay* relay)
{
    QObject::connect(object, SIGNAL(s_msg(const char*,int,const char*,QString,int)), relay,
                     SLOT(take(const char*,int,const char*,QString,int)));
}

// A server on loopback whose reports the test reads.
struct WatchedServer : Server
{
    // The base has already started the server by now, so reports made while starting are not in
    // the relay. Tests that compare the complete list rely on that.
    WatchedServer() { collect(&server, &relay); }
    QString told() const { return relay.texts.join(QLatin1Char('\n')); }
    ReportRelay relay;
};

} // namespace

// Makes a self-signed certificate, valid for two days, and its key. The key keeps the full base
// name while the certificate is cut at the first dot: "my.server" gives my.server.key and my.crt.
// The common name matters as well, because the server takes its listening address from it.
bool tst_VORNWebSocket::makePair(const QString& dir, const QString& base, const QString& commonName,
                                 const QString& pass)
{
    QDir().mkpath(dir);
    QStringList args{"req", "-x509", "-newkey", "rsa:2048", "-keyout", dir + "/" + base + ".key", "-out",
                     dir + "/" + base.section('.', 0, 0) + ".crt", "-subj", "/O=Vorn Test/CN=" + commonName,
                     "-days", "2"};
    args << (pass.isEmpty() ? QStringList{"-nodes"} : QStringList{"-passout", "pass:" + pass});
    QProcess openssl;
    openssl.start("openssl", args);
    return openssl.waitForFinished(30000) && openssl.exitCode() == 0;
}

// Qt Test calls this before the other tests and runs none of them if it fails, so a machine
// without openssl stops here.
void tst_VORNWebSocket::initTestCase()
{
    QVERIFY(m_keys.isValid());
    QVERIFY(makePair(m_keys.filePath("local"), "vorn", "localhost"));
}

// Settings read before any connection or start. The UDP object starts with protoSelf 1 and framed
// messages, while this client starts with 0 and raw ones.
void tst_VORNWebSocket::defaults()
{
    VORNWebSocketClient client(nullptr, nullptr);
    QVERIFY(client.raw());
    QCOMPARE(client.timeout(), 2000);
    QCOMPARE(client.maxFrameSize(), 67108864U);
    QCOMPARE(client.protoSelf(), uchar(0));
    QCOMPARE(client.protoDest(), uchar(0));
    QVERIFY(!client.crypt());
    QVERIFY(!client.ssl());
    QVERIFY(!client.isOpen());
    QCOMPARE(client.protocolString(), QStringLiteral("UnknownProtocol"));
    QCOMPARE(client.usedBits(), -1);
    QCOMPARE(client.peerAddress(), QString());
    // With no connection under way there is nothing to wait for, and the answer is false.
    QVERIFY(!client.waitForConnection(0));

    VORNWebSocketServer server(nullptr, nullptr);
    QVERIFY(!server.isListening());
    QCOMPARE(server.clientCount(), 0);
    QCOMPARE(server.clientDescriptors().toList().size(), 0);
    QCOMPARE(server.sslProto(), QStringLiteral("UnknownProtocol"));
    QCOMPARE(server.maxFrameSize(), 67108864U);
    QCOMPARE(server.handshakeTimeout(), 0);
    QCOMPARE(server.mode(), QStringLiteral("без шифрования"));
    // The address that stands for all interfaces comes first in the list.
    QCOMPARE(server.allAddresses().first(), QHostAddress(QHostAddress::Any).toString());
}

void tst_VORNWebSocket::clientSettings_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<QVariant>("read");
    // protoSelf knows only 0 and 1, so 5 is read back as 1.
    QTest::newRow("protoSelf 5") << "protoSelf" << QVariant(5) << QVariant(1);
    QTest::newRow("maxFrameSize above the cap") << "maxFrameSize" << QVariant(4294967295U) << QVariant(268435456U);
    QTest::newRow("url from a map") << "url" << QVariant(QVariantMap{{"url", "ws://example.test:81/a"}})
                                    << QVariant(QUrl("ws://example.test:81/a"));
    // The bracket of the IPv6 address is never closed, so the text is no URL. The one set at the
    // start of the test has to survive the assignment.
    QTest::newRow("url that is none keeps the last") << "url" << QVariant("ws://[::1") << QVariant(QUrl("ws://first.test:1/"));
}

// Writes and reads each property through a script engine, so the conversion from script values is
// tested along with the setter.
void tst_VORNWebSocket::clientSettings()
{
    QFETCH(QString, property);
    QFETCH(QVariant, written);
    QFETCH(QVariant, read);
    QScriptEngine engine;
    VORNWebSocketClient client(nullptr, &engine);
    client.setUrl(QStringLiteral("ws://first.test:1/"));
    // The engine does not take ownership of the object by default, so the client on the stack is
    // destroyed only once, and before the engine declared above it.
    engine.globalObject().setProperty(QStringLiteral("c"), engine.newQObject(&client));
    engine.globalObject().setProperty(QStringLiteral("v"), engine.toScriptValue(written));
    engine.evaluate(QStringLiteral("c.%1 = v").arg(property));
    QVERIFY(!engine.hasUncaughtException());
    QCOMPARE(engine.evaluate(QStringLiteral("c.") + property).toVariant(), read);
}

// The protocol column holds QSsl::SslProtocol values as plain integers, as tlsProtocol returns
// them.
void tst_VORNWebSocket::sslProtoNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ssl");
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QString>("report");
    QTest::newRow("letter case ignored") << "tlsv1_2orlater" << false << 10 << QString();
    QTest::newRow("TlsV1") << "TlsV1" << false << 2 << QString();
    QTest::newRow("TlsV1_3") << "TLSV1_3" << true << 15 << QString();
    // An unknown name leaves a plain client without a protocol, -1, but gives a secure client the
    // fallback 7. In both cases the name is reported.
    QTest::newRow("unknown, plain") << "TlsV1SslV3" << false << -1 << "UnknownProtocol (TlsV1SslV3)";
    QTest::newRow("unknown, secure") << "tls" << true << 7 << "UnknownProtocol (tls)";
    QTest::newRow("empty") << "" << false << -1 << "sslProto is Empty";
}

void tst_VORNWebSocket::sslProtoNames()
{
    QFETCH(QString, name);
    QFETCH(bool, ssl);
    QFETCH(int, protocol);
    QFETCH(QString, report);
    VORNWebSocketClient client(nullptr, nullptr);
    ReportRelay relay;
    collect(&client, &relay);
    // ssl has to be set before the name, because the fallback for an unknown name depends on it.
    client.setSsl(ssl);
    client.setSslProto(name);
    QCOMPARE(client.tlsProtocol(), protocol);
    QCOMPARE(relay.texts, report.isEmpty() ? QStringList() : QStringList{report});
    // protocolString speaks of the running connection and not of the setting, so it stays unknown
    // here.
    QCOMPARE(client.protocolString(), QStringLiteral("UnknownProtocol"));
}

// The client sends a greeting by itself on connecting. It must reach the server before a message
// that a script sends from its connected handler, and only once.
void tst_VORNWebSocket::greetingOnceThenMessages()
{
    Server s;
    QVERIFY(s.started);
    QSignalSpy arrived(&s.server, &VORNWebSocketServer::readyRead);
    QSignalSpy accepted(&s.server, &VORNWebSocketServer::connected);
    VORNWebSocketClient client(nullptr, nullptr);
    // Sends from within the signal, the earliest moment at which a script can, to show that the
    // greeting is already on its way by then.
    connect(&client, &VORNWebSocketClient::connected, &client, [&client] { client.sendValue(QStringLiteral("first")); });
    QVERIFY(client.connectToServer(QVariant(s.url())));
    QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 2, 5000);
    QCOMPARE(arrived.at(0).at(0).toString(), QStringLiteral("Hello, world!"));
    QCOMPARE(arrived.at(1).at(0).toString(), QStringLiteral("first"));
    QCOMPARE(accepted.count(), 1);
    // The server's connected signal carries the descriptor, and readyRead repeats it as its second
    // argument, so a message can be matched to its client.
    const qulonglong descriptor = accepted.at(0).at(0).toULongLong();
    QCOMPARE(arrived.at(1).at(1).toULongLong(), descriptor);
    QCOMPARE(s.server.clientDescriptors().toList(), QVariantList{QVariant(descriptor)});
    QCOMPARE(s.server.getPeerAddress(descriptor), QStringLiteral("127.0.0.1"));
    QCOMPARE(s.server.clientAddrs().toList(), QVariantList{QStringLiteral("127.0.0.1")});
    // Only the script's own message counts as sent by the client, while the server's inCount below
    // includes the greeting and reaches 2.
    QCOMPARE(client.outCount(), 1.0);

    QSignalSpy received(&client, &VORNWebSocketClient::readyRead);
    QVERIFY(s.server.sendClient(QVariant(QStringLiteral("текст")), descriptor) > 0);
    QVERIFY(s.server.sendClient(QVariant(QByteArray("\x00\x01", 2)), descriptor) > 0);
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 2, 5000);
    // Text and binary messages keep their kind: the one arrives as QString, the other as
    // QByteArray.
    QCOMPARE(received.at(0).at(0).userType(), int(QMetaType::QString));
    QCOMPARE(received.at(0).at(0).toString(), QStringLiteral("текст"));
    QCOMPARE(received.at(1).at(0).toByteArray(), QByteArray("\x00\x01", 2));
    QCOMPARE(client.inCount(), 2.0);
    QCOMPARE(s.server.outCount(), 2.0);
    // Text is counted in characters and not in UTF-8 bytes: 5 for the word and 2 for the byte
    // array make 7, although the word takes 10 bytes on the wire.
    QCOMPARE(s.server.outCountBytes(), 7.0);
    QCOMPARE(s.server.inCount(), 2.0);
}

// The client frames its message and the server is left raw, so the server hands over the frame
// undecoded. The test then takes it apart with VornFraming.
void tst_VORNWebSocket::framedMessageArrivesAsItsBytes()
{
    Server s;
    QSignalSpy arrived(&s.server, &VORNWebSocketServer::readyRead);
    VORNWebSocketClient client(nullptr, nullptr);
    client.setRaw(false);
    client.protoSelf(1);
    QVERIFY(client.connectToServer(QVariant(s.url())));
    QVERIFY(client.sendValue(QVariantMap{{"a", 1}}) > 0);
    QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 2, 5000);
    // Index 0 is the greeting.
    const QByteArray frame = arrived.at(1).at(0).toByteArray();
    VornFraming reader;
    const VornFraming::Decoded decoded = reader.decode(frame, VornFraming::DecryptFailure::Drop);
    QCOMPARE(decoded.outcome, VornFraming::Decoded::Message);
    QCOMPARE(decoded.value.toMap().value("a").toInt(), 1);
}

// A peer still sending the rest of a large message must get the close
// frame, not a reset.
void tst_VORNWebSocket::oversizedMessageClosedWith1009_data()
{
    QTest::addColumn<bool>("text");
    QTest::addColumn<int>("characters");
    QTest::addColumn<int>("fragment");
    QTest::newRow("binary over the limit") << false << 1001 << 0;
    // The limit is held against encoded bytes: 600 characters of two bytes each are 1200, over
    // 1000, although the count of characters is below it.
    QTest::newRow("text whose UTF-8 is over the limit") << true << 600 << 0;
    QTest::newRow("binary far over the limit, still being sent") << false << (16 << 20) << 0;
    // Each 512-byte frame is within the limit by itself, so the server has to add up the parts of
    // a message.
    QTest::newRow("fragmented far over the limit") << false << (16 << 20) << 512;
}

void tst_VORNWebSocket::oversizedMessageClosedWith1009()
{
    QFETCH(bool, text);
    QFETCH(int, characters);
    QFETCH(int, fragment);
    Server s;
    s.server.setMaxFrameSize(1000);
    QSignalSpy arrived(&s.server, &VORNWebSocketServer::readyRead);
    QWebSocket peer;
    // A fragment of 0 leaves the peer's own frame size in place.
    if (fragment > 0)
        peer.setOutgoingFrameSize(quint64(fragment));
    QSignalSpy closed(&peer, &QWebSocket::disconnected);
    peer.open(QUrl(s.url()));
    QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QAbstractSocket::ConnectedState, 5000);
    // Exactly 1000 bytes are still allowed. This is the one delivery counted below, and it shows
    // that the limit itself is included.
    peer.sendTextMessage(QStringLiteral("x").repeated(1000));
    if (text)
        peer.sendTextMessage(QStringLiteral("ж").repeated(characters));
    else
        peer.sendBinaryMessage(QByteArray(characters, 'b'));
    // The wait is long because the peer may be pushing out 16 MiB when the close frame reaches it.
    QVERIFY(closed.wait(20000));
    // Code 1009 is the protocol's "message too big".
    QCOMPARE(int(peer.closeCode()), 1009);
    QCOMPARE(arrived.count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(s.server.clientCount(), 0, 5000);
}

// The limit holds on the client's side too: 101 bytes against 100 end the connection, and nothing
// is delivered.
void tst_VORNWebSocket::clientRefusesLargeMessages()
{
    Server s;
    QSignalSpy accepted(&s.server, &VORNWebSocketServer::connected);
    VORNWebSocketClient client(nullptr, nullptr);
    client.setMaxFrameSize(100);
    QSignalSpy gone(&client, &VORNWebSocketClient::disconnected);
    QSignalSpy received(&client, &VORNWebSocketClient::readyRead);
    QVERIFY(client.connectToServer(QVariant(s.url())));
    QTRY_COMPARE_WITH_TIMEOUT(accepted.count(), 1, 5000);
    s.server.sendClient(QVariant(QByteArray(101, 'z')), accepted.at(0).at(0).toULongLong());
    QVERIFY(gone.wait(5000));
    QCOMPARE(received.count(), 0);
    QVERIFY(!client.isOpen());
}

// Each row is a run of frames written in one go, the close code the peer must get, how many
// messages are still delivered and a piece of the report.
void tst_VORNWebSocket::refusedFramesToldAndClosed_data()
{
    QTest::addColumn<QByteArray>("frames");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("delivered");
    QTest::addColumn<QString>("told");
    // Frames from a client must be masked, and the third argument leaves the mask out. The good
    // frame before it comes in the same write and must still be delivered.
    QTest::newRow("unmasked frame after a good one")
        << RawWebSocketPeer::frame(1, "ok") + RawWebSocketPeer::frame(1, "bad", false) << 1002 << 1
        << QStringLiteral("без маски");
    // The bytes 0xFF and 0xFE cannot occur in UTF-8. Code 1007 stands for content that does not
    // fit the message type, and 1002 above for a breach of the protocol.
    QTest::newRow("text that is not UTF-8") << RawWebSocketPeer::frame(1, "\xff\xfe") << 1007 << 0
                                            << QStringLiteral("код 1007");
}

void tst_VORNWebSocket::refusedFramesToldAndClosed()
{
    QFETCH(QByteArray, frames);
    QFETCH(int, code);
    QFETCH(int, delivered);
    QFETCH(QString, told);
    WatchedServer s;
    QSignalSpy arrived(&s.server, &VORNWebSocketServer::readyRead);
    QSignalSpy left(&s.server, &VORNWebSocketServer::disconnected);
    RawWebSocketPeer peer;
    QVERIFY(peer.open(s.server.listenPort()));
    peer.send(frames);
    QTRY_COMPARE_WITH_TIMEOUT(peer.closeCode(), code, 10000);
    // The server has to let go of the client by itself as well, and say so once.
    QTRY_COMPARE_WITH_TIMEOUT(left.count(), 1, 10000);
    QCOMPARE(arrived.count(), delivered);
    QVERIFY2(s.told().contains(told), qPrintable(s.told()));
}

// The client over the limit is turned away and its connectToServer fails, while the one already
// there stays connected. Exactly one report is made.
void tst_VORNWebSocket::clientLimit()
{
    WatchedServer s;
    s.server.setClientLimit(1);
    VORNWebSocketClient first(nullptr, nullptr);
    QVERIFY(first.connectToServer(QVariant(s.url())));
    QTRY_COMPARE_WITH_TIMEOUT(s.server.clientCount(), 1, 5000);
    VORNWebSocketClient second(nullptr, nullptr);
    QVERIFY(!second.connectToServer(QVariant(s.url()), 5000));
    QCOMPARE(s.server.clientCount(), 1);
    QCOMPARE(s.relay.texts, QStringList{QStringLiteral("превышено число клиентов 1, соединение закрыто")});
    QVERIFY(first.isConnected());
}

// Whatever the peer does not take piles up in the server. Once more than 1 MiB is queued for it,
// the client is dropped with a single report.
void tst_VORNWebSocket::clientThatNeverReadsIsDropped()
{
    WatchedServer s;
    s.server.setMaxQueuedBytes(1 << 20);
    QSignalSpy accepted(&s.server, &VORNWebSocketServer::connected);
    RawWebSocketPeer peer;
    QVERIFY(peer.open(s.server.listenPort(), false));
    QTRY_COMPARE_WITH_TIMEOUT(accepted.count(), 1, 5000);
    const qulonglong descriptor = accepted.at(0).at(0).toULongLong();
    const QByteArray block(256 * 1024, 'q');
    // The system's own socket buffers take in the first blocks, so it is not known how many are
    // needed. The loop stops at the first report and gives up after 400 blocks, or 100 MiB.
    for (int i = 0; i < 400 && s.relay.texts.isEmpty(); ++i)
        s.server.sendClient(QVariant(block), descriptor);
    QTRY_COMPARE_WITH_TIMEOUT(s.server.clientCount(), 0, 10000);
    QCOMPARE(s.relay.texts.size(), 1);
    QVERIFY2(s.relay.texts.first().contains(QStringLiteral("не забирает данные")), qPrintable(s.relay.texts.first()));
}

// Two clients each half-way through a large frame: the one whose bytes
// bring the whole over the bound is closed, the other goes on.
void tst_VORNWebSocket::messagesBeingReceivedAreBounded()
{
    WatchedServer s;
    s.server.setMaxReceivingBytes(1 << 20);
    QSignalSpy arrived(&s.server, &VORNWebSocketServer::readyRead);
    RawWebSocketPeer first;
    RawWebSocketPeer second;
    QVERIFY(first.open(s.server.listenPort()));
    QVERIFY(second.open(s.server.listenPort()));
    const QByteArray half(700000, 'h');
    // The header announces 900000 bytes and only 700000 follow, so the message stays open.
    // receivingBytes counts what has arrived, not what was announced.
    first.send(RawWebSocketPeer::header(2, 900000) + half);
    // Waiting until the first half is counted settles which client crosses the bound: 700000 is
    // within 1048576, and the second client's bytes bring the sum towards 1400000.
    QTRY_COMPARE_WITH_TIMEOUT(s.server.receivingBytes(), quint64(half.size()), 10000);
    second.send(RawWebSocketPeer::header(2, 900000) + half);
    QTRY_COMPARE_WITH_TIMEOUT(second.closeCode(), 1009, 10000);
    // The bytes held for the closed client are given back, which leaves room for the first one to
    // finish.
    QTRY_COMPARE_WITH_TIMEOUT(s.server.receivingBytes(), quint64(half.size()), 10000);
    // The missing part completes the message: 700000 + 200000 = 900000. After its delivery nothing
    // is counted as being received.
    first.send(QByteArray(200000, 'h'));
    QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 1, 10000);
    QCOMPARE(arrived.at(0).at(0).toByteArray().size(), 900000);
    QCOMPARE(first.closeCode(), -1);
    QCOMPARE(s.server.receivingBytes(), quint64(0));
    QVERIFY2(s.told().contains(QStringLiteral("превышен объём принимаемых сообщений 1048576 байт")),
             qPrintable(s.told()));
}

// A script's connectToServer("ws://host:port/", 3000) reaches the name and
// port form; the text is the URL and the number its time-out.
void tst_VORNWebSocket::urlTextWithTimeOut()
{
    Server s;
    VORNWebSocketClient client(nullptr, nullptr);
    QVERIFY(client.connectToServer(s.url() + QLatin1Char('/'), 3000));
    QTRY_COMPARE_WITH_TIMEOUT(s.server.clientCount(), 1, 5000);
    // The second call then has to open a connection of its own and cannot succeed on the first.
    client.closeConnection();
    // Here 8 stands in the port's place, yet the connection succeeds, so the port within the URL
    // is the one used.
    QVERIFY(client.connectToServer(s.url(), 8, 3000));
}

// An empty byte array is treated differently by the two calls: sendAllClients refuses it with a
// report, sendClient sends it as an empty message.
void tst_VORNWebSocket::sendToAllAndToOne()
{
    Server s;
    VORNWebSocketClient first(nullptr, nullptr);
    VORNWebSocketClient second(nullptr, nullptr);
    QVERIFY(first.connectToServer(QVariant(s.url())));
    QVERIFY(second.connectToServer(QVariant(s.url())));
    QTRY_COMPARE_WITH_TIMEOUT(s.server.clientCount(), 2, 5000);
    QSignalSpy toFirst(&first, &VORNWebSocketClient::readyRead);
    QSignalSpy toSecond(&second, &VORNWebSocketClient::readyRead);
    ReportRelay relay;
    // Connected only after both clients are in, so the list compared below holds nothing from
    // their arrival.
    collect(&s.server, &relay);
    s.server.sendAllClients(QVariant(QByteArray()));
    s.server.sendAllClients(QVariant(QStringLiteral("all")));
    QTRY_VERIFY_WITH_TIMEOUT(toFirst.count() == 1 && toSecond.count() == 1, 5000);
    QCOMPARE(toSecond.at(0).at(0).toString(), QStringLiteral("all"));
    // One report for the call, not one for each client.
    QCOMPARE(relay.texts, QStringList{QStringLiteral("тип данных 'QByteArray' (12) не поддерживается")});

    const qulonglong one = s.server.clientDescriptors().toList().first().toULongLong();
    // The return value is the number of payload bytes, so 0 is no failure here. The third message
    // arriving below proves that it was sent.
    QCOMPARE(s.server.sendClient(QVariant(QByteArray()), one), qint64(0));
    QTRY_COMPARE_WITH_TIMEOUT(toFirst.count() + toSecond.count(), 3, 5000);
}

// A script passes the value first and the descriptor second. The one form with the client in front
// is an object that carries the descriptor as its data.
void tst_VORNWebSocket::sendClientArgumentForms()
{
    Server s;
    VORNWebSocketClient client(nullptr, nullptr);
    QSignalSpy received(&client, &VORNWebSocketClient::readyRead);
    QVERIFY(client.connectToServer(QVariant(s.url())));
    QTRY_COMPARE_WITH_TIMEOUT(s.server.clientCount(), 1, 5000);
    // Numbers in a script are doubles, so the descriptor is passed as one.
    const double descriptor = s.server.clientDescriptors().toList().first().toDouble();
    QScriptEngine engine;
    QVERIFY(s.server.sendClient(QScriptValue("in order"), QScriptValue(descriptor)) > 0);
    // A bare number in front is not taken for a descriptor. Nothing is sent, and the call returns
    // 0.
    QVERIFY(s.server.sendClient(QScriptValue(descriptor), QScriptValue("swapped")) == 0);
    QScriptValue carrier = engine.newObject();
    carrier.setData(QScriptValue(descriptor));
    QVERIFY(s.server.sendClient(carrier, QScriptValue("from its data")) > 0);
    // The descriptor must be a number: the same digits as text find no client. With the swapped
    // call also refused, only two messages arrive.
    QCOMPARE(s.server.sendClient(QScriptValue("digits"), QScriptValue(QString::number(qulonglong(descriptor)))), 0);
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 2, 5000);
    QCOMPARE(received.at(0).at(0).toString(), QStringLiteral("in order"));
    QCOMPARE(received.at(1).at(0).toString(), QStringLiteral("from its data"));
}

void tst_VORNWebSocket::removeClientEndsTheConnection()
{
    Server s;
    QSignalSpy accepted(&s.server, &VORNWebSocketServer::connected);
    QSignalSpy left(&s.server, &VORNWebSocketServer::disconnected);
    VORNWebSocketClient client(nullptr, nullptr);
    QSignalSpy gone(&client, &VORNWebSocketClient::disconnected);
    QSignalSpy received(&client, &VORNWebSocketClient::readyRead);
    QVERIFY(client.connectToServer(QVariant(s.url())));
    QTRY_COMPARE_WITH_TIMEOUT(accepted.count(), 1, 5000);
    const qulonglong descriptor = accepted.at(0).at(0).toULongLong();
    // Sent messages wait for the event loop; the close must not lose them.
    QVERIFY(s.server.sendClient(QVariant(QStringLiteral("last words")), descriptor) > 0);
    QVERIFY(s.server.removeClient(descriptor));
    // The server forgets the client at once, before the far side has seen the connection close.
    QCOMPARE(s.server.clientCount(), 0);
    QVERIFY(gone.wait(5000));
    QCOMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(0).toString(), QStringLiteral("last words"));
    // The descriptor is no longer known, so a second removal answers false.
    QVERIFY(!s.server.removeClient(descriptor));
    // Without arguments the client goes back to the URL it used last.
    QVERIFY(client.connectToServer());
    QTRY_COMPARE_WITH_TIMEOUT(s.server.clientCount(), 1, 5000);
}

// A client that resets its link while the server answers it: the write
// that meets the reset ends the client, as a read of the end would.
void tst_VORNWebSocket::clientResetWhileAnsweredIsDropped()
{
    Server s;
    QSignalSpy accepted(&s.server, &VORNWebSocketServer::connected);
    QSignalSpy left(&s.server, &VORNWebSocketServer::disconnected);
    RawWebSocketPeer peer;
    QVERIFY(peer.open(s.server.listenPort()));
    QTRY_COMPARE_WITH_TIMEOUT(accepted.count(), 1, 5000);
    const qulonglong descriptor = accepted.at(0).at(0).toULongLong();
    // Lingering switched on with a time of 0 makes the close send a reset instead of the usual
    // orderly end.
    const linger reset {1, 0};
    QCOMPARE(::setsockopt(int(peer.socket().socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
    peer.socket().abort();
    // The server writes before its event loop has seen the reset.
    for (int i = 0; i < 3; ++i)
        s.server.sendClient(QVariant(QStringLiteral("после сброса")), descriptor);
    QTRY_COMPARE_WITH_TIMEOUT(s.server.clientCount(), 0, 5000);
    // Several writes may meet the reset, but the server must announce the client's departure once.
    QCOMPARE(left.count(), 1);
    QCOMPARE(left.at(0).at(0).toULongLong(), descriptor);
}

// Calls for a client that does not exist answer with fixed values and stay silent. Only with the
// trace log on is the missing descriptor reported.
void tst_VORNWebSocket::unknownDescriptors()
{
    Server s;
    ReportRelay relay;
    collect(&s.server, &relay);
    QCOMPARE(s.server.sendClient(QVariant(QStringLiteral("x")), quint64(12345)), qint64(0));
    QVERIFY(!s.server.removeClient(12345));
    QCOMPARE(s.server.getPeerAddress(12345), QStringLiteral("0.0.0.0-"));
    QCOMPARE(s.server.getSslProto(12345), QStringLiteral("UnknownProtocol"));
    QVERIFY(relay.texts.isEmpty());
    s.server.setTraceLog(true);
    // Leaves only the report of the lookup that follows, whatever was said before it.
    relay.texts.clear();
    s.server.getPeerAddress(12345);
    QCOMPARE(relay.texts, QStringList{QStringLiteral("не найден клиент с дескриптором 12345")});
}

// aTcp and rTcp frame the time a port is held, and started comes once per start. Starting a
// running server or stopping a stopped one answers true and sends no further signal.
void tst_VORNWebSocket::serverLifecycle()
{
    VORNWebSocketServer server(nullptr, nullptr);
    QSignalSpy opened(&server, &VORNWebSocketServer::aTcp);
    QSignalSpy closed(&server, &VORNWebSocketServer::rTcp);
    QSignalSpy started(&server, &VORNWebSocketServer::started);
    server.setMaxPendingConnections(3);
    server.setHandshakeTimeout(100);
    // Both values read 0 while the server is not running, although they have just been set. Once
    // it listens, the first reads 10 and not 3.
    QCOMPARE(server.maxPendingConnections(), 0);
    QCOMPARE(server.handshakeTimeout(), 0);
    server.setListenAddr(QStringLiteral("127.0.0.1"));
    QVERIFY(server.serverStart());
    QVERIFY(server.serverStart());
    QCOMPARE(started.count(), 1);
    QVERIFY(server.listenPort() != 0);
    QCOMPARE(opened.at(0).at(0).value<quint16>(), quint16(server.listenPort()));
    QCOMPARE(server.maxPendingConnections(), 10);
    QVERIFY(server.handshakeTimeout() > 0);
    QCOMPARE(server.sslProto(), QStringLiteral("NoEncrypted"));
    server.setListenPort(1);
    // The address cannot be changed under a listening server, so the assignment has no effect
    // until it is stopped.
    server.setListenAddr(QStringLiteral("0.0.0.0"));
    QCOMPARE(server.listenAddr(), QStringLiteral("127.0.0.1"));
    // Saved before the stop, to be compared with the port that rTcp names.
    const int port = server.listenPort();
    QVERIFY(server.serverStop());
    QCOMPARE(closed.at(0).at(0).value<quint16>(), quint16(port));
    QCOMPARE(server.mode(), QStringLiteral("без шифрования"));
    QCOMPARE(server.handshakeTimeout(), 0);
    QVERIFY(server.serverStop());
    QCOMPARE(closed.count(), 1);
    // The toggle finds the server stopped, so it starts it.
    QVERIFY(server.serverStartStop());
    QVERIFY(server.isListening());
}

// The system accepts the TCP connection for the listening socket, but nobody answers the WebSocket
// request. Only the client's own time-out of 300 ms can end the attempt.
void tst_VORNWebSocket::handshakeThatNeverCompletesTimesOut()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    VORNWebSocketClient client(nullptr, nullptr);
    QSignalSpy codes(&client, &VORNWebSocketClient::errorInt);
    QSignalSpy texts(&client, &VORNWebSocketClient::error);
    QVERIFY(!client.connectToServer(QVariant(QStringLiteral("ws://127.0.0.1:%1").arg(silent.serverPort())), 300));
    // The time-out must be reported once, as a code and as a text that begins with the same
    // number, 5 for SocketTimeoutError.
    QCOMPARE(codes.count(), 1);
    QCOMPARE(codes.at(0).at(0).value<QAbstractSocket::SocketError>(), QAbstractSocket::SocketTimeoutError);
    QCOMPARE(texts.at(0).at(0).toString(), QStringLiteral("5: таймаут соединения"));
}

// The port is taken and given back first, which yields a number on which nothing is listening.
void tst_VORNWebSocket::refusedConnection()
{
    QTcpServer closedPort;
    QVERIFY(closedPort.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closedPort.serverPort();
    closedPort.close();
    VORNWebSocketClient client(nullptr, nullptr);
    QSignalSpy codes(&client, &VORNWebSocketClient::errorInt);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!client.connectToServer(QStringLiteral("127.0.0.1"), port, 5000));
    // A refusal has to end the wait early. Close to 5000 ms would mean that the client sat out its
    // time-out.
    QVERIFY(clock.elapsed() < 4000);
    QVERIFY(!codes.isEmpty());
    QCOMPARE(codes.at(0).at(0).value<QAbstractSocket::SocketError>(), QAbstractSocket::ConnectionRefusedError);
    QCOMPARE(client.tlsProtocol(), int(QSsl::AnyProtocol));
}

// Closing puts crypt, the password and the counters back to their initial state, so a script that
// reconnects has to set encryption again. On a client that was never connected it does no harm.
void tst_VORNWebSocket::closeConnectionResetsEncryption()
{
    Server s;
    VORNWebSocketClient client(nullptr, nullptr);
    client.closeConnection();
    QVERIFY(!client.isOpen());
    client.protoSelf(1);
    client.setCrypt(true);
    QVERIFY(client.crypt());
    QVERIFY(client.connectToServer(QVariant(s.url())));
    QVERIFY(client.sendValue(QStringLiteral("secret")) > 0);
    client.closeConnection();
    QVERIFY(!client.crypt());
    QCOMPARE(client.cryptPsw(), QString());
    QCOMPARE(client.outCount(), 0.0);
}

// Each row names a directory that the test prepares, and the reports expected from the search. The
// %1 in a report is replaced with the directory's path later.
void tst_VORNWebSocket::keyDirectorySearch_data()
{
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<QString>("crtName");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("ssl");
    QTest::addColumn<QStringList>("reports");
    QStringList noPair{QStringLiteral("не найдены файлы!!! Сервер будет работать в незащищенном режиме!"),
                             QStringLiteral("проверьте наличие необходимых файлов для SSL шифрования"),
                             QStringLiteral("не найдены файлы *.key *.crt !!! Поддержки SSL не будет!"),
                             QStringLiteral("в каталоге %1 нет годной пары из ключа *.key и сертификата *.crt, *.cer, "
                                            "*.csr или *.pem")};
    QTest::newRow("no directory") << "none" << "" << false << false
                                  << QStringList{"не найден каталог!!! Поддержки SSL не будет!"};
    QTest::newRow("empty directory") << "empty" << "" << false << false << noPair;
    // a.key has lost its certificate, so the search goes on to the pair b and says nothing about
    // it.
    QTest::newRow("key without certificate passed over") << "orphan" << "" << false << true << QStringList();
    // The key a.key is locked with another pass phrase. It is tried first and reported, and the
    // search then succeeds with b.key.
    QTest::newRow("wrong pass phrase, next key") << "locked" << "" << false << true
                                                 << QStringList{"ошибка установки ключа: %1/a.key"};
    // The name is looked up with its dot: makePair leaves my.server.key and my.crt here, and the
    // two must be recognised as a pair.
    QTest::newRow("named pair with a dot") << "dotted" << "my.server" << false << true << QStringList();
    // serverStart refuses a server asked for TLS without a pair (before:
    // the search said it would serve in the clear).
    noPair.first() = QStringLiteral("не найдены файлы!!! Сервер не будет запущен без ключа и сертификата!");
    QTest::newRow("empty directory, TLS asked") << "empty" << "" << true << false << noPair;
}

void tst_VORNWebSocket::keyDirectorySearch()
{
    QFETCH(QString, setUp);
    QFETCH(QString, crtName);
    QFETCH(bool, asked);
    QFETCH(bool, ssl);
    QFETCH(QStringList, reports);
    const QString dir = m_keys.filePath(setUp);
    // The row "none" has no branch here, so its directory is never created.
    if (setUp == "empty")
        QVERIFY(QDir().mkpath(dir));
    if (setUp == "orphan") {
        QVERIFY(makePair(dir, "a", "10.0.0.1"));
        QVERIFY(QFile::remove(dir + "/a.crt"));
        QVERIFY(makePair(dir, "b", "10.0.0.1"));
    }
    if (setUp == "locked") {
        QVERIFY(makePair(dir, "a", "10.0.0.1", "other"));
        QVERIFY(makePair(dir, "b", "10.0.0.1", "right"));
    }
    if (setUp == "dotted")
        QVERIFY(makePair(dir, "my.server", "10.0.0.1"));
    // QString::arg returns a line without %1 unchanged, apart from a warning in the log.
    for (QString& line : reports)
        line = line.arg(dir);
    VORNWebSocketServer server(nullptr, nullptr);
    ReportRelay relay;
    collect(&server, &relay);
    // All three settings come before sslDir, which searches at once and uses them: the pass phrase
    // to open keys, the name to choose a pair, and ssl to word the first report.
    server.setSsl(asked);
    server.setSslKeyPass(setUp == "locked" ? "right" : "");
    server.setSslCrtName(crtName);
    server.sslDir(dir);
    QCOMPARE(relay.texts, reports);
    QCOMPARE(server.ssl(), ssl);
    // A server that was asked for TLS and found no pair must not start unencrypted.
    if (asked && !ssl)
        QVERIFY(!server.serverStart());
    if (ssl) {
        // The listening address is taken from the certificate's common name. The server is not
        // started here, since the machine need not have that address.
        QCOMPARE(server.listenAddr(), QStringLiteral("10.0.0.1"));
        QCOMPARE(server.sslDirectory(), dir);
    }
}

// The certificate is self-signed and the client has not been told to trust it, so the TLS
// handshake has to fail with an error.
void tst_VORNWebSocket::tlsUntrustedCertificateFails()
{
    VORNWebSocketServer server(nullptr, nullptr);
    server.sslDir(m_keys.filePath("local"));
    QVERIFY(server.ssl());
    // The common name localhost is turned into its address.
    QCOMPARE(server.listenAddr(), QStringLiteral("127.0.0.1"));
    QVERIFY(server.serverStart());
    QCOMPARE(server.mode(), QStringLiteral("SSL сервер"));
    VORNWebSocketClient client(nullptr, nullptr);
    client.setSsl(true);
    QSignalSpy codes(&client, &VORNWebSocketClient::errorInt);
    QVERIFY(!client.connectToServer(QStringLiteral("localhost"), server.listenPort(), 5000));
    QVERIFY(!codes.isEmpty());
    // The protocol a secure client uses when none has been chosen.
    QCOMPARE(client.tlsProtocol(), int(QSsl::TlsV1_2OrLater));
}

// The same server as in tlsUntrustedCertificateFails, but its certificate is added to the client's
// roots first. Being self-signed, it is its own root.
void tst_VORNWebSocket::tlsTrustedRoundTrip()
{
    VORNWebSocketServer server(nullptr, nullptr);
    server.sslDir(m_keys.filePath("local"));
    QVERIFY(server.serverStart());
    QSignalSpy arrived(&server, &VORNWebSocketServer::readyRead);
    VORNWebSocketClient client(nullptr, nullptr);
    ReportRelay relay;
    collect(&client, &relay);
    QVERIFY(!client.addRootCert(m_keys.filePath("nothing.crt")));
    // A file that exists but holds a key is refused as well, with a different report from the
    // missing file. The third call succeeds silently, so two reports remain.
    QVERIFY(!client.addRootCert(m_keys.filePath("local/vorn.key")));
    QVERIFY(client.addRootCert(m_keys.filePath("local/vorn.crt")));
    QCOMPARE(relay.texts.size(), 2);
    QVERIFY(relay.texts.at(0).startsWith(QStringLiteral("не найден сертификат: ")));
    QVERIFY(relay.texts.at(1).endsWith(QStringLiteral("' не является сертификатом")));
    client.setSsl(true);
    // The client connects by name and not by address, because the certificate was issued for
    // localhost and the name is checked too.
    QVERIFY(client.connectToServer(QStringLiteral("localhost"), server.listenPort(), 5000));
    QVERIFY2(client.protocolString().startsWith(QStringLiteral("TlsV1_")), qPrintable(client.protocolString()));
    QVERIFY(client.usedBits() >= 128);
    // This is the client's greeting, the first message over the encrypted connection, and it
    // brings the descriptor along.
    QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 1, 5000);
    const qulonglong descriptor = arrived.at(0).at(1).toULongLong();
    // Both ends must name the protocol that was agreed on in the same way.
    QCOMPARE(server.getSslProto(descriptor), client.protocolString());
}

QTEST_GUILESS_MAIN(tst_VORNWebSocket)
#include "tst_vornwebsocket.moc"
