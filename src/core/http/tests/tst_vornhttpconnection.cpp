#include <QSslSocket>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "httphoststandin.h"
#include "rawhttpclient.h"
#include "vornhttprequestparser.h"
#include "vornlog.h"

// The life of one connection: keep-alive, idle close, pipelining, slow and
// hostile clients.
class tst_VornHttpConnection : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void keepAlive();
    void idleClose();
    void silentClientIsClosed();
    void pipelinedInOrder();
    void pipelinedBehindPost();
    void pendingRequestWaitsForAnswer();
    void heldConnectionBuffersLittle();
    void unreadAnswersHoldTheNextRequests();
    void stalledReaderIsCutAfterIdleTime_data();
    void stalledReaderIsCutAfterIdleTime();
    void endedSendingIsAnswered_data();
    void endedSendingIsAnswered();
    void slowClientByteByByte();
    void oversizedHead_data();
    void oversizedHead();
    void unreadBodyIsSkipped();
    void unframedBodyEndsConnection();
    void traversalRefused_data();
    void traversalRefused();
    void tlsOnPlainPortIsDropped();
    void secretsMaskedInHeadLog();
    void lifeLines_data();
    void lifeLines();
    void parkedConnectionWaitsForItsPost();
    void answerToResetPeerEndsSocket();
    void answerToResetPeerSaysClosed();

private:
    void answerPath() { m_host->onResponse = [](VornHttpConnection* c) { c->respPlainText(c->path()); }; }
    static QByteArray bodyOf(const QByteArray& answer) { return answer.mid(answer.indexOf("\r\n\r\n") + 4); }
    // A client of the system's own, which reads only when told: a Qt one
    // reads whenever the test's event loop runs.
    static int connectSlowReader(quint16 port, int receiveBuffer = 8192);
    // The most the system queues for sending on a socket, 4 MiB at least:
    // an answer of that size fills the way to a client that does not read.
    static int sendQueueMax();

    HttpHostStandIn* m_host = nullptr;
};

int tst_VornHttpConnection::connectSlowReader(quint16 port, int receiveBuffer)
{
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    ::setsockopt(client, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in server = {};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(client, reinterpret_cast<const sockaddr*>(&server), sizeof server) == 0)
        return client;
    ::close(client);
    return -1;
}

int tst_VornHttpConnection::sendQueueMax()
{
    QFile limits(QStringLiteral("/proc/sys/net/ipv4/tcp_wmem"));
    const QList<QByteArray> values = limits.open(QIODevice::ReadOnly) ? limits.readAll().simplified().split(' ')
                                                                      : QList<QByteArray>();
    return qBound(4 << 20, values.value(2).toInt(), 32 << 20);
}

void tst_VornHttpConnection::init()
{
    m_host = new HttpHostStandIn;
    QVERIFY(m_host->addListener());
    answerPath();
}

void tst_VornHttpConnection::cleanup()
{
    delete m_host;
    VornHttpConnection::setIdleTimeoutMs(120000);
    setLogThreshold(2);
}

void tst_VornHttpConnection::keepAlive()
{
    RawHttpClient client(m_host->port());
    client.send("GET /one HTTP/1.1\r\n\r\n");
    QCOMPARE(bodyOf(client.nextAnswer()), QByteArray("/one"));
    client.send("GET /two HTTP/1.1\r\n\r\n");
    QCOMPARE(bodyOf(client.nextAnswer()), QByteArray("/two"));
    QCOMPARE(m_host->connections.size(), 1);
}

void tst_VornHttpConnection::idleClose()
{
    VornHttpConnection::setIdleTimeoutMs(150);
    RawHttpClient client(m_host->port());
    client.send("GET /one HTTP/1.1\r\n\r\n");
    QCOMPARE(bodyOf(client.nextAnswer()), QByteArray("/one"));
    QVERIFY(client.waitClosed(3000));
    QCOMPARE(client.pending(), QByteArray());
    QTRY_VERIFY_WITH_TIMEOUT(m_host->connections.value(0).isNull(), 3000);
}

// A client that connects and never sends must not hold its connection forever.
void tst_VornHttpConnection::silentClientIsClosed()
{
    VornHttpConnection::setIdleTimeoutMs(150);
    RawHttpClient client(m_host->port());
    QVERIFY(client.waitClosed(3000));
    QTRY_VERIFY_WITH_TIMEOUT(m_host->connections.value(0).isNull(), 3000);
}

void tst_VornHttpConnection::pipelinedInOrder()
{
    RawHttpClient client(m_host->port());
    client.send("GET /1 HTTP/1.1\r\n\r\nGET /2 HTTP/1.1\r\n\r\nGET /3 HTTP/1.1\r\n\r\n");
    QCOMPARE(bodyOf(client.nextAnswer()), QByteArray("/1"));
    QCOMPARE(bodyOf(client.nextAnswer()), QByteArray("/2"));
    QCOMPARE(bodyOf(client.nextAnswer()), QByteArray("/3"));
}

void tst_VornHttpConnection::pipelinedBehindPost()
{
    m_host->onResponse = [](VornHttpConnection* c) { c->respPlainText(c->path() + ":" + c->postBodyStr()); };
    RawHttpClient client(m_host->port());
    client.send("POST /p HTTP/1.1\r\nContent-Type: text/plain\r\nContent-Length: 4\r\n\r\nbodyGET /g HTTP/1.1\r\n\r\n");
    QCOMPARE(bodyOf(client.nextAnswer()), QByteArray("/p:body"));
    QCOMPARE(bodyOf(client.nextAnswer()), QByteArray("/g:"));
}

// An answer still being prepared holds the next request back; it is read
// once the answer is out.
void tst_VornHttpConnection::pendingRequestWaitsForAnswer()
{
    QPointer<VornHttpConnection> held;
    m_host->onResponse = [&held](VornHttpConnection* c) {
        if (c->path() == QLatin1String("/slow"))
            held = c;
        else
            c->respPlainText(c->path());
    };
    RawHttpClient client(m_host->port());
    client.send("GET /slow HTTP/1.1\r\n\r\n");
    QTRY_VERIFY(held);
    client.send("GET /fast HTTP/1.1\r\n\r\n");
    QTRY_VERIFY(held->inputHeld() > 0);
    QCOMPARE(m_host->responses, 1);
    held->respPlainText("slow");
    QCOMPARE(bodyOf(client.nextAnswer()), QByteArray("slow"));
    QCOMPARE(bodyOf(client.nextAnswer()), QByteArray("/fast"));
}

// Bytes sent behind a request whose answer is pending stay in the socket; a
// client streaming them must not grow the server's memory without end.
void tst_VornHttpConnection::heldConnectionBuffersLittle()
{
    QPointer<VornHttpConnection> held;
    m_host->onResponse = [&held](VornHttpConnection* c) { held = c; };
    RawHttpClient client(m_host->port());
    client.send("GET /slow HTTP/1.1\r\n\r\n");
    QTRY_VERIFY(held);
    client.send(QByteArray(64 * 1024 * 1024, 'x'));
    QTRY_VERIFY(held->inputHeld() > 0);
    const qint64 bound = 4 * VornHttpRequestParser::s_maxHead;
    QVERIFY(!QTest::qWaitFor([&] { return held->inputHeld() > bound; }, 1000));
}

// A client that sends requests and reads none of the answers: the next one
// is read once an answer has left, so the server holds no more than one of
// them; all are answered in turn once the client reads. Before, the server
// read on and held every answer, a gigabyte within seconds.
void tst_VornHttpConnection::unreadAnswersHoldTheNextRequests()
{
    const QString body(sendQueueMax(), QLatin1Char('a'));
    m_host->onResponse = [&body](VornHttpConnection* c) { c->respPlainText(body); };
    const int client = connectSlowReader(m_host->port());
    QVERIFY(client >= 0);
    const auto closeClient = qScopeGuard([client] { ::close(client); });
    constexpr int kRequests = 8;
    const QByteArray requests = QByteArray("GET /n HTTP/1.1\r\n\r\n").repeated(kRequests);
    QCOMPARE(::send(client, requests.constData(), size_t(requests.size()), 0), ssize_t(requests.size()));
    QTRY_VERIFY(m_host->responses >= 1);
    // The system's buffers on the way hold an answer or two more.
    QVERIFY2(!QTest::qWaitFor([this] { return m_host->responses > 3; }, 1000),
             qPrintable(QString::number(m_host->responses)));
    QByteArray received;
    const auto readOn = [client, &received, &body] {
        char chunk[1 << 16];
        ssize_t got;
        while ((got = ::recv(client, chunk, sizeof chunk, MSG_DONTWAIT)) > 0)
            received.append(chunk, int(got));
        return received.count("HTTP/1.1 200 OK\r\n") == kRequests
               && received.size() - received.lastIndexOf("\r\n\r\n") - 4 == body.size();
    };
    QTRY_VERIFY_WITH_TIMEOUT(readOn(), 20000);
    QCOMPARE(m_host->responses, kRequests);
    QVERIFY(received.size() > qint64(kRequests) * body.size());
}

void tst_VornHttpConnection::stalledReaderIsCutAfterIdleTime_data()
{
    QTest::addColumn<int>("readEveryMs");
    QTest::addColumn<bool>("cut");
    QTest::newRow("reads nothing") << 0 << true;
    QTest::newRow("reads slowly") << 50 << false;
}

// An answer the client takes nothing of from one idle time to the next
// ends its connection: a graceful close would wait for the client for ever.
// One it takes slowly goes out whole, however long that takes.
void tst_VornHttpConnection::stalledReaderIsCutAfterIdleTime()
{
    QFETCH(int, readEveryMs);
    QFETCH(bool, cut);
    VornHttpConnection::setIdleTimeoutMs(300);
    const QString body(2 * sendQueueMax(), QLatin1Char('a'));
    m_host->onResponse = [&body](VornHttpConnection* c) { c->respPlainText(body); };
    // The slow one takes what a quarter megabyte holds each turn.
    const int client = connectSlowReader(m_host->port(), 256 * 1024);
    QVERIFY(client >= 0);
    const auto closeClient = qScopeGuard([client] { ::close(client); });
    const QByteArray request = "GET /n HTTP/1.1\r\n\r\n";
    QCOMPARE(::send(client, request.constData(), size_t(request.size()), 0), ssize_t(request.size()));
    QTRY_COMPARE(m_host->responses, 1);
    QByteArray received;
    bool ended = false;
    const auto readSome = [client, &received, &ended] {
        char chunk[1 << 16];
        ssize_t got;
        while ((got = ::recv(client, chunk, sizeof chunk, MSG_DONTWAIT)) > 0)
            received.append(chunk, int(got));
        ended = got == 0 || (got < 0 && errno != EAGAIN);
    };
    const auto answered = [&] { return received.size() - received.indexOf("\r\n\r\n") - 4 == body.size(); };
    QElapsedTimer clock;
    clock.start();
    while (!ended && !answered() && clock.elapsed() < 20000) {
        if (readEveryMs > 0) {
            QTest::qWait(readEveryMs);
            readSome();
        } else if (m_host->connections.value(0).isNull()) {
            readSome();
        } else {
            QTest::qWait(20);
        }
    }
    QCOMPARE(m_host->connections.value(0).isNull() && !answered(), cut);
    QCOMPARE(answered(), !cut);
}

void tst_VornHttpConnection::endedSendingIsAnswered_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArrayList>("bodies");
    QTest::newRow("one request") << QByteArray("GET /1 HTTP/1.1\r\n\r\n") << QByteArrayList{"/1"};
    QTest::newRow("three pipelined") << QByteArray("GET /1 HTTP/1.1\r\n\r\nGET /2 HTTP/1.1\r\n\r\nGET /3 HTTP/1.1\r\n\r\n")
                                     << QByteArrayList{"/1", "/2", "/3"};
    QTest::newRow("one and the start of another")
        << QByteArray("GET /1 HTTP/1.1\r\n\r\nGET /2 HT") << QByteArrayList{"/1"};
}

// A client that sends its requests and shuts its sending side gets an
// answer to each whole one, then the connection closes. Before, none came:
// the read of its end closed the socket before the answers.
void tst_VornHttpConnection::endedSendingIsAnswered()
{
    QFETCH(QByteArray, sent);
    QFETCH(QByteArrayList, bodies);
    RawHttpClient client(m_host->port());
    client.send(sent);
    QCOMPARE(client.socket().bytesToWrite(), qint64(0));
    QCOMPARE(::shutdown(int(client.socket().socketDescriptor()), SHUT_WR), 0);
    for (const QByteArray& body : bodies)
        QCOMPARE(bodyOf(client.nextAnswer()), body);
    QVERIFY(client.waitClosed());
    QCOMPARE(client.pending(), QByteArray());
    QCOMPARE(m_host->responses, bodies.size());
}

void tst_VornHttpConnection::slowClientByteByByte()
{
    QString seenHost;
    m_host->onResponse = [&seenHost](VornHttpConnection* c) {
        seenHost = c->headerByKey("X-Last");
        c->respPlainText(c->path());
    };
    RawHttpClient client(m_host->port());
    const QByteArray request = "GET /slow HTTP/1.1\r\nHost: h\r\nX-A: 1\r\nX-Last: end\r\n\r\n";
    QTRY_COMPARE(m_host->connections.size(), 1);
    const VornHttpConnection* serverSide = m_host->connections.first();
    for (int i = 0; i < request.size(); ++i) {
        client.send(request.mid(i, 1));
        // The byte has reached the server: read into the head or still held.
        QTRY_COMPARE(serverSide->header().toUtf8().size() + serverSide->inputHeld(), qint64(i + 1));
        if (i + 1 < request.size())
            QCOMPARE(m_host->responses, 0);
    }
    QCOMPARE(bodyOf(client.nextAnswer()), QByteArray("/slow"));
    QCOMPARE(seenHost, QString("end"));
}

void tst_VornHttpConnection::oversizedHead_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("code");
    QTest::newRow("request line without end") << "GET /" + QByteArray(VornHttpRequestParser::s_maxRequestLine + 10, 'a') << 400;
    QTest::newRow("long request line") << "GET /" + QByteArray(VornHttpRequestParser::s_maxRequestLine, 'a') + " HTTP/1.1\r\n\r\n"
                                       << 400;
    QByteArray many = "GET / HTTP/1.1\r\n";
    for (int i = 0; i <= VornHttpRequestParser::s_maxHeaderLines; ++i)
        many += "X-H" + QByteArray::number(i) + ": v\r\n";
    QTest::newRow("too many header lines") << many + "\r\n" << 431;
    QTest::newRow("too large a head") << "GET / HTTP/1.1\r\nX-Big: " + QByteArray(VornHttpRequestParser::s_maxHead, 'b') + "\r\n\r\n"
                                      << 431;
    QTest::newRow("head without end") << "GET / HTTP/1.1\r\nX-Big: " + QByteArray(VornHttpRequestParser::s_maxHead + 10, 'b')
                                      << 431;
}

void tst_VornHttpConnection::oversizedHead()
{
    QFETCH(QByteArray, request);
    QFETCH(int, code);
    RawHttpClient client(m_host->port());
    client.send(request);
    const QByteArray answer = client.nextAnswer();
    QVERIFY2(answer.startsWith("HTTP/1.1 " + QByteArray::number(code) + " Error\r\n"), answer.left(60).constData());
    QVERIFY(answer.contains("\r\nConnection: close\r\n"));
    QVERIFY(client.waitClosed());
    QCOMPARE(m_host->responses, 0);
}

void tst_VornHttpConnection::unreadBodyIsSkipped()
{
    RawHttpClient client(m_host->port());
    client.send("GET /a HTTP/1.1\r\nContent-Length: 24\r\n\r\nGET /smuggled HTTP/1.1\r\nGET /b HTTP/1.1\r\n\r\n");
    QCOMPARE(bodyOf(client.nextAnswer()), QByteArray("/a"));
    QCOMPARE(bodyOf(client.nextAnswer()), QByteArray("/b"));
    QCOMPARE(m_host->responses, 2);
}

void tst_VornHttpConnection::unframedBodyEndsConnection()
{
    RawHttpClient client(m_host->port());
    client.send("GET /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nGET /x\r\n0\r\n\r\n");
    const QByteArray answer = client.nextAnswer();
    QCOMPARE(bodyOf(answer), QByteArray("/a"));
    QVERIFY(answer.contains("\r\nConnection: close\r\n"));
    QVERIFY(client.waitClosed());
    QCOMPARE(m_host->responses, 1);
}

void tst_VornHttpConnection::traversalRefused_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("dot dot") << QByteArray("/../etc/passwd");
    QTest::newRow("inner dot dot") << QByteArray("/stat/a/../../etc/passwd");
    QTest::newRow("encoded dots") << QByteArray("/%2e%2e/etc/passwd");
    QTest::newRow("mixed case encoding") << QByteArray("/stat/%2E%2e/x");
    QTest::newRow("encoded slash") << QByteArray("/stat/..%2f..%2fetc");
    QTest::newRow("backslash") << QByteArray("/stat/..\\..\\etc");
    QTest::newRow("encoded backslash") << QByteArray("/stat/%5c..%5cetc");
    QTest::newRow("single dot") << QByteArray("/./x");
    QTest::newRow("encoded nul") << QByteArray("/a%00.txt");
}

void tst_VornHttpConnection::traversalRefused()
{
    QFETCH(QByteArray, target);
    RawHttpClient client(m_host->port());
    client.send("GET " + target + " HTTP/1.1\r\n\r\n");
    const QByteArray answer = client.nextAnswer();
    QVERIFY2(answer.startsWith("HTTP/1.1 400 Error\r\n"), answer.left(60).constData());
    QVERIFY(client.waitClosed());
    QCOMPARE(m_host->responses, 0);
}

void tst_VornHttpConnection::tlsOnPlainPortIsDropped()
{
    RawHttpClient client(m_host->port());
    client.send(QByteArray::fromHex("16030100a5010000a10303"));
    QVERIFY(client.waitClosed());
    QCOMPARE(client.pending(), QByteArray());
}

void tst_VornHttpConnection::secretsMaskedInHeadLog()
{
    setLogThreshold(6);
    int lastId = 0;
    logLinesSince(0, &lastId);
    RawHttpClient client(m_host->port());
    client.send("GET /s HTTP/1.1\r\nAuthorization: Basic c2VjcmV0OnB3\r\nCookie: name=session-secret\r\nX-Plain: shown\r\n\r\n");
    QCOMPARE(bodyOf(client.nextAnswer()), QByteArray("/s"));
    const QString lines = logLinesSince(lastId, &lastId).join('\n');
    QVERIFY2(lines.contains("X-Plain: shown"), qPrintable(lines));
    QVERIFY(lines.contains("Authorization: ***"));
    QVERIFY(lines.contains("Cookie: ***"));
    QVERIFY(!lines.contains("c2VjcmV0OnB3"));
    QVERIFY(!lines.contains("session-secret"));
}

void tst_VornHttpConnection::lifeLines_data()
{
    QTest::addColumn<int>("threshold");
    QTest::addColumn<QString>("detail");
    QTest::newRow("short") << 4 << QString(" 127\\.0\\.0\\.1");
    QTest::newRow("descriptor") << 5 << QString(" \\d+ для 127\\.0\\.0\\.1");
    QTest::newRow("full") << 6 << QString(" \\d+ для 127\\.0\\.0\\.1:\\d+ \\d+");
}

void tst_VornHttpConnection::lifeLines()
{
    QFETCH(int, threshold);
    QFETCH(QString, detail);
    setLogThreshold(threshold);
    // Lines equal to ones of earlier cases would fold into their series.
    logClearSeries();
    int lastId = 0;
    logLinesSince(0, &lastId);
    RawHttpClient client(m_host->port());
    client.send("GET /s HTTP/1.1\r\n\r\n");
    QCOMPARE(bodyOf(client.nextAnswer()), QByteArray("/s"));
    // Deleted with its socket alive, as when the server closes.
    delete m_host->connections.value(0).data();
    const QString lines = logLinesSince(lastId, &lastId).join('\n');
    for (const char* event : {"новое соединение", "удалено соединение"}) {
        const QRegularExpression line(QString::fromUtf8(event) + detail + "(\n|$)");
        QVERIFY2(line.match(lines).hasMatch(), qPrintable(lines));
    }
}

// A connection that its post still holds outlives its socket until the
// post lets go of it.
void tst_VornHttpConnection::parkedConnectionWaitsForItsPost()
{
    auto* post = new HttpPostStandIn(m_host);
    m_host->onResponse = [post](VornHttpConnection* c) { c->setPost(post); };
    {
        RawHttpClient client(m_host->port());
        client.send("GET /x HTTP/1.1\r\n\r\n");
        QTRY_COMPARE(m_host->responses, 1);
    }
    QPointer<VornHttpConnection> connection = m_host->connections.value(0);
    QVERIFY(connection);
    QTRY_COMPARE(connection->findChild<QAbstractSocket*>()->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(connection->parent(), post);

    QMetaObject::invokeMethod(connection, "slotDeleting");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(connection);

    connection->setPost(nullptr);
    QMetaObject::invokeMethod(connection, "slotDeleting");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(connection.isNull());
}

// The write that finds the peer gone ends the socket: left connected under
// a descriptor the system has closed, its next write would reach whatever
// file or client the system gives that number to.
void tst_VornHttpConnection::answerToResetPeerEndsSocket()
{
    RawHttpClient client(m_host->port());
    QAbstractSocket::SocketState afterAnswer = QAbstractSocket::ConnectedState;
    m_host->onResponse = [&client, &afterAnswer](VornHttpConnection* c) {
        const linger reset = {1, 0};
        ::setsockopt(int(client.socket().socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        client.socket().abort();
        c->respPlainText(QStringLiteral("late"));
        afterAnswer = c->findChild<QAbstractSocket*>()->state();
    };
    client.send("GET /x HTTP/1.1\r\n\r\n");
    QTRY_COMPARE(m_host->responses, 1);
    QCOMPARE(afterAnswer, QAbstractSocket::UnconnectedState);
}

// The connection whose answer finds the peer gone says it closed, as it
// does when its read finds the end, once, though what hears it answers
// again.
void tst_VornHttpConnection::answerToResetPeerSaysClosed()
{
    RawHttpClient client(m_host->port());
    int closedSaid = 0;
    m_host->onResponse = [this, &client, &closedSaid](VornHttpConnection* c) {
        connect(c, &VornHttpConnection::closed, this, [c, &closedSaid] {
            ++closedSaid;
            c->respPlainText(QStringLiteral("again"));
        });
        const linger reset = {1, 0};
        ::setsockopt(int(client.socket().socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        client.socket().abort();
        c->respPlainText(QStringLiteral("late"));
    };
    client.send("GET /x HTTP/1.1\r\n\r\n");
    QTRY_COMPARE(m_host->responses, 1);
    QTRY_COMPARE_WITH_TIMEOUT(closedSaid, 1, 3000);
}

QTEST_MAIN(tst_VornHttpConnection)
#include "tst_vornhttpconnection.moc"
