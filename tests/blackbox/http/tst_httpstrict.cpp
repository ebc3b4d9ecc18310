#include <QtTest>

#include "rawhttpclient.h"
#include "servicetree.h"

// What the real service makes of malformed requests, of a client that
// wants its connection closed, and of what it tells scripts about the
// client: the browser, and the CGI environment of a request.
class tst_HttpStrict : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void malformedRequests_data();
    void malformedRequests();
    void connectionClosedOnRequest_data();
    void connectionClosedOnRequest();
    void keepAliveOfHttp10();
    void clientDetection_data();
    void clientDetection();
    void cgiEnvironment();

private:
    ServiceTree* m_service = nullptr;
};

namespace {

const char kEcho[] = "function ans(http) { http.respPlainText('seen:' + http.path); }\n";

const char kBrowser[] = "function ans(http) {\n"
                        "    http.respPlainText([http.isIE, http.isFF, http.isChrome, http.isOpera, http.isEdge].join(','));\n"
                        "}\n";

const char kCgi[] = "function ans(http) { http.respPlainText(http.cgiEnvironment('/srv/php/page.php').join('\\n')); }\n";

}  // namespace

void tst_HttpStrict::initTestCase()
{
    m_service = new ServiceTree;
    QVERIFY(m_service->isReady());
    m_service->addPost("p1", kEcho);
    m_service->addPost("ua", kBrowser);
    m_service->addPost("cgi", kCgi);
    QVERIFY2(m_service->serve(), qPrintable(m_service->output()));
}

void tst_HttpStrict::cleanupTestCase()
{
    delete m_service;
}

void tst_HttpStrict::malformedRequests_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("status");
    const QByteArray bad = "HTTP/1.1 400 Error\r\n";
    const QByteArray post = "POST /p1/x HTTP/1.1\r\nContent-Type: text/plain\r\n";
    const QByteArray smuggled = "GET /p1/smuggled HTTP/1.1\r\n\r\n";

    QTest::newRow("two different lengths") << post + "Content-Length: 3\r\nContent-Length: 30\r\n\r\nabc" + smuggled << bad;
    QTest::newRow("length and chunked") << post + "Content-Length: 30\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + smuggled
                                        << bad;
    QTest::newRow("length with a sign") << post + "Content-Length: +5\r\n\r\nhello" << bad;
    QTest::newRow("length not a number") << post + "Content-Length: 5x\r\n\r\nhello" << bad;
    QTest::newRow("missing version") << QByteArray("GET /p1/x\r\n\r\n") << bad;
    QTest::newRow("version 9.9") << QByteArray("GET /p1/x HTTP/9.9\r\n\r\n") << bad;
    QTest::newRow("HTTPS as protocol") << QByteArray("GET /p1/x HTTPS/1.1\r\n\r\n") << bad;
    QTest::newRow("empty target") << QByteArray("GET  HTTP/1.1\r\n\r\n") << bad;
    QTest::newRow("tabs as separators") << QByteArray("GET\t/p1/x\tHTTP/1.1\r\n\r\n") << bad;
    QTest::newRow("nul in the target") << QByteArray("GET /p1/x\0y HTTP/1.1\r\n\r\n", 29) << bad;
    QTest::newRow("header without colon") << QByteArray("GET /p1/x HTTP/1.1\r\nHost 127.0.0.1\r\n\r\n") << bad;
    QTest::newRow("folded header") << QByteArray("GET /p1/x HTTP/1.1\r\nX-A: 1\r\n 2\r\n\r\n") << bad;
    QTest::newRow("blank before the colon") << QByteArray("GET /p1/x HTTP/1.1\r\nHost : h\r\n\r\n") << bad;
    QTest::newRow("dot segments") << QByteArray("GET /p1/../etc/vorn.xml HTTP/1.1\r\n\r\n") << bad;
    QTest::newRow("head too large") << "GET /p1/x HTTP/1.1\r\nX: " + QByteArray(70000, 'x') + "\r\n\r\n"
                                    << QByteArray("HTTP/1.1 431 Error\r\n");
    QTest::newRow("post without length") << post + "\r\n" << QByteArray("HTTP/1.1 411 Error\r\n");
    QTest::newRow("chunked post") << post + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"
                                  << QByteArray("HTTP/1.1 411 Error\r\n");
}

// Each is refused and the connection ends: nothing behind a malformed
// request is read as a request of its own.
void tst_HttpStrict::malformedRequests()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, status);
    RawHttpClient client(m_service->httpPort());
    client.send(request);
    const QByteArray answer = client.nextAnswer();
    QVERIFY2(answer.startsWith(status), answer.constData());
    QVERIFY(answer.contains("\r\nConnection: close\r\n"));
    QVERIFY(client.waitClosed());
    QVERIFY2(!client.pending().contains("seen:"), client.pending().constData());
    // The service goes on serving.
    QCOMPARE(ServiceTree::bodyOf(m_service->get("/p1/after")), QByteArray("seen:/after"));
}

void tst_HttpStrict::connectionClosedOnRequest_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("close from a 1.1 client") << QByteArray("GET /p1/c HTTP/1.1\r\nConnection: close\r\n\r\n");
    QTest::newRow("1.0 without keep-alive") << QByteArray("GET /p1/c HTTP/1.0\r\n\r\n");
    QTest::newRow("1.0 post") << QByteArray("POST /p1/c HTTP/1.0\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nab");
    QTest::newRow("close on a preflight") << QByteArray("OPTIONS /p1/c HTTP/1.1\r\nConnection: close\r\n\r\n");
}

void tst_HttpStrict::connectionClosedOnRequest()
{
    QFETCH(QByteArray, request);
    RawHttpClient client(m_service->httpPort());
    client.send(request + "GET /p1/ignored HTTP/1.1\r\n\r\n");
    const QByteArray answer = client.nextAnswer();
    QVERIFY2(answer.startsWith("HTTP/1.1 200 OK\r\n"), answer.constData());
    QVERIFY2(answer.contains("\r\nConnection: close\r\n"), answer.constData());
    QVERIFY(!answer.contains("Keep-Alive"));
    QVERIFY(client.waitClosed());
    QVERIFY(!client.pending().contains("ignored"));
}

void tst_HttpStrict::keepAliveOfHttp10()
{
    RawHttpClient client(m_service->httpPort());
    client.send("GET /p1/one HTTP/1.0\r\nConnection: keep-alive\r\n\r\nGET /p1/two HTTP/1.1\r\n\r\n");
    const QByteArray first = client.nextAnswer();
    QVERIFY(first.contains("\r\nConnection: Keep-Alive\r\n"));
    QCOMPARE(ServiceTree::bodyOf(first), QByteArray("seen:/one"));
    QCOMPARE(ServiceTree::bodyOf(client.nextAnswer()), QByteArray("seen:/two"));
}

void tst_HttpStrict::clientDetection_data()
{
    QTest::addColumn<QByteArray>("agent");
    QTest::addColumn<QByteArray>("versions");  // IE, Firefox, Chrome, Opera, Edge
    QTest::newRow("internet explorer 11")
        << QByteArray("Mozilla/5.0 (Windows NT 10.0; WOW64; Trident/7.0; rv:11.0) like Gecko") << QByteArray("11,0,0,0,0");
    QTest::newRow("msie 6") << QByteArray("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)") << QByteArray("6,0,0,0,0");
    QTest::newRow("firefox 89") << QByteArray("Mozilla/5.0 (X11; Linux x86_64; rv:89.0) Gecko/20100101 Firefox/89.0")
                                << QByteArray("0,89,0,0,0");
    QTest::newRow("chrome 91") << QByteArray("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
                                             "Chrome/91.0.4472.124 Safari/537.36")
                               << QByteArray("0,0,91,0,0");
    QTest::newRow("edge 91") << QByteArray("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                                           "Chrome/91.0.4472.124 Safari/537.36 Edg/91.0.864.59")
                             << QByteArray("0,0,0,0,91");
    QTest::newRow("opera 77") << QByteArray("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                                            "Chrome/91.0.4472.114 Safari/537.36 OPR/77.0.4054.203")
                              << QByteArray("0,0,0,77,0");
    QTest::newRow("opera without chrome") << QByteArray("Opera/9.80 OPR/77.0 Edg/91.0") << QByteArray("0,0,0,0,0");
    QTest::newRow("no user agent") << QByteArray() << QByteArray("0,0,0,0,0");
}

void tst_HttpStrict::clientDetection()
{
    QFETCH(QByteArray, agent);
    const QByteArray header = agent.isEmpty() ? QByteArray() : "User-Agent: " + agent + "\r\n";
    QTEST(ServiceTree::bodyOf(m_service->get("/ua/x", header)), "versions");
}

void tst_HttpStrict::cgiEnvironment()
{
    const QByteArray body = "x=1";
    const QByteArray answer =
        m_service->request("POST /cgi/sub/page.php?a=1&b=x%20y HTTP/1.1\r\nHost: example.org:1234\r\n"
                           "User-Agent: test-agent\r\nAuthorization: Basic " + QByteArray("user:secret").toBase64()
                           + "\r\nContent-Type: text/plain\r\nContent-Length: 3\r\n\r\n" + body);
    const QStringList env = QString::fromUtf8(ServiceTree::bodyOf(answer)).split(QLatin1Char('\n'));
    QStringList names;
    for (const QString& entry : env)
        names << entry.section(QLatin1Char('='), 0, 0);
    QCOMPARE(names, (QStringList{"GATEWAY_INTERFACE", "DOCUMENT_ROOT", "PATH_INFO", "SCRIPT_NAME", "SCRIPT_FILENAME",
                                 "PATH_TRANSLATED", "QUERY_STRING", "REMOTE_ADDR", "REMOTE_HOST", "REQUEST_METHOD",
                                 "SERVER_NAME", "SERVER_PORT", "HTTP_USER_AGENT", "SERVER_PROTOCOL", "SERVER_SOFTWARE",
                                 "REDIRECT_STATUS", "CONTENT_LENGTH", "CONTENT_TYPE", "Authorization", "Content-Length",
                                 "Content-Type", "Host", "User-Agent", "PHP_AUTH_USER", "PHP_AUTH_PW"}));
    const QString documentRoot = env.at(1).section(QLatin1Char('='), 1);
    QVERIFY2(documentRoot.endsWith(QLatin1String("/stuff/cgi")), qPrintable(documentRoot));
    // What only a real request through the service gives: the Host and
    // the port, the peer and the body's head.
    const QStringList fixed = {"PATH_INFO=/cgi/sub/", "SCRIPT_NAME=/cgi/sub/page.php", "QUERY_STRING=a=1&b=x y",
                               "REMOTE_ADDR=127.0.0.1", "REQUEST_METHOD=POST", "SERVER_NAME=example.org",
                               QStringLiteral("SERVER_PORT=%1").arg(m_service->httpPort()), "SERVER_PROTOCOL=HTTP/1.1",
                               "CONTENT_LENGTH=3", "CONTENT_TYPE=text/plain", "PHP_AUTH_USER=user", "PHP_AUTH_PW=secret"};
    for (const QString& entry : fixed)
        QVERIFY2(env.contains(entry), qPrintable(entry));
    QVERIFY(env.at(14).startsWith(QLatin1String("SERVER_SOFTWARE=Vorn v.")));
}

QTEST_MAIN(tst_HttpStrict)
#include "tst_httpstrict.moc"
