/*
 * Runs a VornHttpServer on real local sockets and checks what its clients see. One key and
 * certificate are made before the first test and shared, while m_host is built anew around each
 * test and data row. Tests with traffic mostly take a listener from m_host, set its forwarding or
 * TLS, and connect to m_host->port(); the others put a listener on the stack. The default response
 * is the connection's sslProto() text, so the answer itself shows what encryption the server saw.
 * Listener and test share one thread, so waits must let events run.
 */
#include <QSslSocket>
#include <QTcpServer>
#include <QtTest>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "httphoststandin.h"
#include "rawhttpclient.h"

// The listener: ports, TLS with keys made by the openssl command, and TCP
// port forwarding.
class tst_VornHttpServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void startListenTwice();
    void manyClientsConnectAtOnce();
    void autoPortSkipsUsedPorts();
    void forwardingRules_data();
    void forwardingRules();
    void forwardingRelaysBothWays();
    void otherClientsAreServed();
    void unreachableDestinationClosesClient();
    void listenAddressFromCommonName_data();
    void listenAddressFromCommonName();
    void certificateInfo();
    void httpsAnswer();
    void httpsLargeBody();
    void oldTlsRefused_data();
    void oldTlsRefused();
    void curlOverHttps();
    void plainHttpOnTlsPortIsDropped();

private:
    // Fills both outputs with a fresh self-signed pair made by the openssl command. Returns false
    // when the command fails or times out, or when its files can't be opened or parsed.
    bool makeKey(const QString& commonName, QSslKey* key, QSslCertificate* certificate);
    // Returns null if the port can't be taken again, so callers check the result before they
    // connect.
    VornHttpServer* httpsListener();

    // Holds the generated key files and removes them when the test object is destroyed.
    QTemporaryDir m_keys;
    // Valid only from init() to cleanup(); each test gets its own.
    HttpHostStandIn* m_host = nullptr;
    QSslKey m_key;
    QSslCertificate m_certificate;
};

bool tst_VornHttpServer::makeKey(const QString& commonName, QSslKey* key, QSslCertificate* certificate)
{
    // Hashing turns any common name into a plain number, so its characters can't upset the file
    // path.
    const QString base = m_keys.filePath(QString::number(qHash(commonName)));
    QProcess openssl;
    // -nodes leaves the key without a passphrase, so QSslKey can read it with none given.
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", base + ".key", "-out",
                              base + ".crt", "-subj", "/O=Vorn Test/CN=" + commonName, "-days", "2"});
    // waitForFinished() is also false when the program could not start, so a machine without
    // openssl ends here too.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        return false;
    QFile keyFile(base + ".key");
    QFile certFile(base + ".crt");
    if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly))
        return false;
    *key = QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem);
    *certificate = QSslCertificate(&certFile, QSsl::Pem);
    // The two constructors report no error; content they can't parse shows only as a null object.
    return !key->isNull() && !certificate->isNull();
}

void tst_VornHttpServer::initTestCase()
{
    // A skip in initTestCase() skips the whole class, the tests without TLS included.
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS support in this Qt build");
    QVERIFY(makeKey("127.0.0.1", &m_key, &m_certificate));
}

void tst_VornHttpServer::init()
{
    m_host = new HttpHostStandIn;
    // A plain connection answers "NoEncrypted", a TLS one a name such as "TLSv1_3"; tests compare
    // the end of the answer with these.
    m_host->onResponse = [](VornHttpConnection* c) { c->respPlainText(c->sslProto()); };
}

void tst_VornHttpServer::cleanup()
{
    // Runs after the test function has returned, so listeners on its stack that were given m_host
    // are already gone.
    delete m_host;
}

VornHttpServer* tst_VornHttpServer::httpsListener()
{
    VornHttpServer* listener = m_host->addListener();
    // The listener from addListener() is already listening, and listen() refuses a server in that
    // state. Closing first also frees the port, which is then taken again so that m_host->port()
    // still leads clients here.
    listener->close();
    listener->setPrivateKey(m_key);
    listener->setCertificate(m_certificate);
    return listener->listen(QHostAddress::LocalHost, m_host->port()) ? listener : nullptr;
}

void tst_VornHttpServer::startListenTwice()
{
    VornHttpServer listener(m_host);
    QCOMPARE(listener.objectName(), QString("server_http"));
    QCOMPARE(listener.maxPendingConnections(), 20);
    // Port 0 lets the system pick a free port, so the test can't collide with other programs.
    QVERIFY(listener.startListen(0));
    const quint16 port = listener.serverPort();
    // While listening, a second start reports success and changes nothing: the 1 is ignored and
    // the first port stays.
    QVERIFY(listener.startListen(1));
    QCOMPARE(listener.serverPort(), port);
    listener.stopListen();
    QVERIFY(!listener.isListening());
    QVERIFY(listener.startListen(port));
    QCOMPARE(listener.objectName(), QString("server_http_%1").arg(port));
}

// Clients that connect while the listener accepts none (its thread is busy)
// wait in the system's queue: all of them are connected at once, none is
// dropped to try again a second later.
void tst_VornHttpServer::manyClientsConnectAtOnce()
{
    VornHttpServer listener(m_host);
    QVERIFY(listener.startListen(0));
    // Far more than the 20 of maxPendingConnections(), so that bound alone would not hold them.
    // The system's own limit on listen queues applies as well.
    const int count = 300;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(listener.serverPort());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<pollfd> clients;
    for (int i = 0; i < count; ++i) {
        // Non-blocking, so all 300 attempts are under way at once. Plain system sockets need no
        // event loop, and as none runs here, the listener has no chance to accept.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        QVERIFY(fd >= 0);
        clients.push_back({fd, POLLOUT, 0});
        const int connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        QVERIFY(connected == 0 || errno == EINPROGRESS);
    }
    // A dropped client would try again only after a second.
    QDeadlineTimer deadline(900);
    int done = 0;
    while (done < count && !deadline.hasExpired()) {
        ::poll(clients.data(), nfds_t(clients.size()), int(deadline.remainingTime()));
        // poll() returns as soon as one socket is ready and rewrites every revents, so the count
        // starts from zero on each turn instead of adding up.
        done = 0;
        for (pollfd& client : clients)
            done += (client.revents & POLLOUT) ? 1 : 0;
    }
    // Closed before the comparison, because a failing QCOMPARE returns from the function at once.
    for (const pollfd& client : clients)
        ::close(client.fd);
    QCOMPARE(done, count);
}

void tst_VornHttpServer::autoPortSkipsUsedPorts()
{
    // The host reports these two as used, which leaves 63080 as the first candidate.
    m_host->usedPorts = {65080, 64080};
    quint16 expected = 0;
    // Repeats the expected search, 63080, 62080 and so on down to 4080, since another program may
    // hold some of these ports. The probe is destroyed on each turn, so the port it found is free
    // again before listenAuto() runs.
    for (int candidate = 63080; candidate >= 4000 && expected == 0; candidate -= 1000) {
        QTcpServer probe;
        if (probe.listen(QHostAddress::Any, quint16(candidate)))
            expected = quint16(candidate);
    }
    VornHttpServer listener(m_host);
    QVERIFY(listener.listenAuto());
    QCOMPARE(listener.serverPort(), expected);
    QCOMPARE(listener.objectName(), QString("server_http_%1_auto").arg(expected));
}

void tst_VornHttpServer::forwardingRules_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<bool>("forwarding");
    // A rule is client address, destination address and destination port, joined by colons.
    QTest::newRow("valid") << "192.168.1.10:10.0.0.5:80" << true;
    QTest::newRow("host name destination") << "192.168.1.10:example.org:80" << false;
    QTest::newRow("port 0") << "192.168.1.10:10.0.0.5:0" << false;
    // Both ends of the port range are refused, 0 as well as 65535.
    QTest::newRow("port 65535") << "192.168.1.10:10.0.0.5:65535" << false;
    QTest::newRow("port with a letter") << "192.168.1.10:10.0.0.5:80a" << false;
    QTest::newRow("empty port") << "192.168.1.10:10.0.0.5:" << false;
    QTest::newRow("two parts") << "192.168.1.10:80" << false;
    QTest::newRow("four parts") << "192.168.1.10:8080:10.0.0.5:80" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_VornHttpServer::forwardingRules()
{
    QFETCH(QString, rule);
    VornHttpServer listener(m_host);
    // Starts from a valid rule, so a bad one must be seen to clear the forwarding already set, not
    // merely fail to set any.
    listener.setForwarding("1.2.3.4:5.6.7.8:9");
    QVERIFY(listener.isForwarding());
    listener.setForwarding(rule);
    QTEST(listener.isForwarding(), "forwarding");
}

void tst_VornHttpServer::forwardingRelaysBothWays()
{
    QTcpServer destination;
    QVERIFY(destination.listen(QHostAddress::LocalHost, 0));
    VornHttpServer* listener = m_host->addListener();
    // The first address is matched against the client's, and the test's own client comes from
    // 127.0.0.1.
    listener->setForwarding(QString("127.0.0.1:127.0.0.1:%1").arg(destination.serverPort()));

    QTcpSocket client;
    client.connectToHost("127.0.0.1", m_host->port());
    QVERIFY(client.waitForConnected(3000));
    // The QTRY macros run the event loop while they wait, which lets the listener accept the
    // client and connect onwards.
    QTRY_VERIFY(destination.hasPendingConnections());
    QTcpSocket* far = destination.nextPendingConnection();
    QTRY_COMPARE(listener->forwardedPairs(), 1);

    client.write("GET / HTTP/1.1\r\n\r\n");
    QByteArray atFar;
    // TCP may deliver the text in pieces, so each evaluation appends what has arrived. Evaluating
    // again after the match adds nothing, as no more bytes are sent.
    QTRY_COMPARE((atFar += far->readAll()), QByteArray("GET / HTTP/1.1\r\n\r\n"));
    far->write("pong");
    QByteArray atClient;
    QTRY_COMPARE((atClient += client.readAll()), QByteArray("pong"));
    // Relayed bytes are not parsed as HTTP: no connection object appears at the host.
    QCOMPARE(m_host->connections.size(), 0);

    // Closing the client side must end the pair and close the far side too.
    client.disconnectFromHost();
    QTRY_COMPARE(listener->forwardedPairs(), 0);
    QTRY_COMPARE(far->state(), QAbstractSocket::UnconnectedState);
}

void tst_VornHttpServer::otherClientsAreServed()
{
    VornHttpServer* listener = m_host->addListener();
    listener->setForwarding("10.9.9.9:127.0.0.1:9");
    RawHttpClient client(m_host->port());
    client.send("GET / HTTP/1.1\r\n\r\n");
    QVERIFY(client.nextAnswer().endsWith("NoEncrypted"));
    QCOMPARE(listener->forwardedPairs(), 0);
}

void tst_VornHttpServer::unreachableDestinationClosesClient()
{
    // Listening and closing again yields a port on which nobody listens, so the onward connection
    // is refused.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    VornHttpServer* listener = m_host->addListener();
    listener->setForwarding(QString("127.0.0.1:127.0.0.1:%1").arg(port));
    RawHttpClient client(m_host->port());
    QVERIFY(client.waitClosed());
    QCOMPARE(listener->forwardedPairs(), 0);
}

void tst_VornHttpServer::listenAddressFromCommonName_data()
{
    QTest::addColumn<QString>("commonName");
    QTest::addColumn<QString>("address");
    QTest::newRow("localhost in capitals") << "LOCALHOST" << "127.0.0.1";
    QTest::newRow("ip address") << "10.1.2.3" << "10.1.2.3";
    // A name that is neither localhost nor an address makes the listener use all interfaces.
    QTest::newRow("host name") << "vorn.example" << QHostAddress(QHostAddress::Any).toString();
}

void tst_VornHttpServer::listenAddressFromCommonName()
{
    QFETCH(QString, commonName);
    QSslKey key;
    QSslCertificate certificate;
    QVERIFY(makeKey(commonName, &key, &certificate));
    VornHttpServer listener(m_host);
    listener.setCertificate(certificate);
    // A certificate set while there is no key leaves the address at its default; it has to be set
    // again once the key is there.
    QCOMPARE(listener.listenAddress(), QHostAddress(QHostAddress::Any));
    listener.setPrivateKey(key);
    listener.setCertificate(certificate);
    QTEST(listener.listenAddress().toString(), "address");
    QVERIFY(listener.isHttps());
}

void tst_VornHttpServer::certificateInfo()
{
    VornHttpServer listener(m_host);
    // Without a certificate the answer is a null string.
    QVERIFY(listener.certSubjectInfo(QSslCertificate::CommonName).isNull());
    listener.setPrivateKey(m_key);
    listener.setCertificate(m_certificate);
    QCOMPARE(listener.certSubjectInfo(QSslCertificate::CommonName), QString("127.0.0.1"));
    // The certificate is self-signed, so its issuer is its own subject, /O=Vorn Test included.
    QCOMPARE(listener.certIssuerInfo(QSslCertificate::Organization), QString("Vorn Test"));
}

void tst_VornHttpServer::httpsAnswer()
{
    VornHttpServer* listener = httpsListener();
    QVERIFY(listener);
    RawHttpClient client(m_host->port(), true);
    QVERIFY(client.isConnected());
    client.send("GET / HTTP/1.1\r\n\r\n");
    const QByteArray answer = client.nextAnswer();
    QVERIFY2(answer.endsWith("TLSv1_3") || answer.endsWith("TLSv1_2"), answer.constData());
    QVERIFY(m_host->connections.value(0)->isEncrypted());
    // Where the platform still speaks older TLS, the listener's own floor refuses it.
    QCOMPARE(m_host->connections.value(0)->findChild<QSslSocket*>()->protocol(), QSsl::TlsV1_2OrLater);
}

// A body many times the socket's read bound still arrives whole over TLS.
void tst_VornHttpServer::httpsLargeBody()
{
    QVERIFY(httpsListener());
    // The limit of 8 MiB leaves room for the 4 MiB body sent below.
    m_host->settings.maxSizeBodyPOST = 8 * 1024 * 1024;
    m_host->onResponse = [](VornHttpConnection* c) { c->respPlainText(QString::number(c->postBodyByteArr().size())); };
    RawHttpClient client(m_host->port(), true);
    QVERIFY(client.isConnected());
    const QByteArray body(4 * 1024 * 1024, 'b');
    client.send("POST / HTTP/1.1\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size())
                + "\r\n\r\n" + body);
    // The blank line before the number ties it to the start of the answer's body, so a longer
    // number ending in 4194304 would not pass.
    QVERIFY(client.nextAnswer(20000).endsWith("\r\n\r\n" + QByteArray::number(body.size())));
}

void tst_VornHttpServer::oldTlsRefused_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("TLS 1.0") << int(QSsl::TlsV1_0) << false;
    QTest::newRow("TLS 1.1") << int(QSsl::TlsV1_1) << false;
    QTest::newRow("TLS 1.2") << int(QSsl::TlsV1_2) << true;
}

void tst_VornHttpServer::oldTlsRefused()
{
    QFETCH(int, protocol);
    QVERIFY(httpsListener());
    QSslSocket client;
    // The certificate is self-signed; with verification on, even the TLS 1.2 row would fail.
    client.setPeerVerifyMode(QSslSocket::VerifyNone);
    client.setProtocol(QSsl::SslProtocol(protocol));
    client.connectToHostEncrypted("127.0.0.1", m_host->port());
    // Either outcome ends the wait: a finished handshake or a closed connection.
    QTRY_VERIFY(client.isEncrypted() || client.state() == QAbstractSocket::UnconnectedState);
    QTEST(client.isEncrypted(), "accepted");
}

void tst_VornHttpServer::curlOverHttps()
{
    if (QStandardPaths::findExecutable("curl").isEmpty())
        QSKIP("curl is not installed");
    QVERIFY(httpsListener());
    const QString url = QString("https://127.0.0.1:%1/x").arg(m_host->port());
    QProcess curl;
    curl.start("curl", {"-sk", url});
    // QProcess::waitForFinished() would block this thread, and the listener in it could never
    // answer curl.
    QTRY_VERIFY_WITH_TIMEOUT(curl.state() == QProcess::NotRunning, 10000);
    QVERIFY(QByteArray(curl.readAllStandardOutput()).startsWith("TLSv1_"));

    QProcess old;
    // Minimum and maximum are both 1.1, so curl can't move up to a version the listener accepts.
    old.start("curl", {"-sk", "--tlsv1.1", "--tls-max", "1.1", url});
    QTRY_VERIFY_WITH_TIMEOUT(old.state() == QProcess::NotRunning, 10000);
    QVERIFY(old.exitCode() != 0);
}

void tst_VornHttpServer::plainHttpOnTlsPortIsDropped()
{
    QVERIFY(httpsListener());
    RawHttpClient client(m_host->port());
    client.send("GET / HTTP/1.1\r\n\r\n");
    // The request's bytes are no TLS handshake, so the server closes the connection without
    // answering it.
    QVERIFY(client.waitClosed());
    QVERIFY(!client.pending().startsWith("HTTP/1.1 200"));
    QCOMPARE(m_host->responses, 0);
}

QTEST_MAIN(tst_VornHttpServer)
#include "tst_vornhttpserver.moc"
