#include <QProcess>
#include <QSysInfo>
#include <QTcpServer>
#include <QtTest>

#include "servicetree.h"
#include "vornversion.h"
#include "rawhttpclient.h"

// The bytes on the wire of the real service: exact answers, keep-alive,
// pipelining, hostile clients, HTTPS and port forwarding.
class tst_HttpWire : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void exactAnswers_data();
    void exactAnswers();
    void keepAliveAndPipelining();
    void slowClientByteByByte();
    void traversalRefused_data();
    void traversalRefused();
    void oversizedHeadRefused();
    void unreadBodyIsSkipped();
    void httpsSwitchedOnByConfiguration();
    void httpsOnCommandLinePort();
    void forwardingRule();

private:
    bool makeKeys(ScratchInstall& tree);
    static QByteArray localHead();

    ServiceTree* m_service = nullptr;
};

namespace {

const char kEcho[] = "function ans(http) {\n"
                     "    if (http.path == '/error') { http.respError(404); return; }\n"
                     "    if (http.path == '/auth') { http.respAuthenticate(); return; }\n"
                     "    if (http.path == '/go') { http.respRedirect('/there'); return; }\n"
                     "    http.respPlainText(post.postName + ':' + http.path + ':' + http.sslProto);\n"
                     "}\n";

bool runCurl(const QStringList& args, QByteArray* out)
{
    QProcess curl;
    curl.start(QStringLiteral("curl"), args);
    if (!curl.waitForFinished(20000))
        return false;
    *out = curl.readAllStandardOutput();
    return curl.exitCode() == 0;
}

}  // namespace

// The Server line that local peers get.
QByteArray tst_HttpWire::localHead()
{
    return "Server: " VORN_VERSION_BANNER "\r\n";
}

void tst_HttpWire::initTestCase()
{
    m_service = new ServiceTree;
    QVERIFY(m_service->isReady());
    m_service->addPost("p1", kEcho);
    QVERIFY2(m_service->serve(), qPrintable(m_service->output()));
}

void tst_HttpWire::cleanupTestCase()
{
    delete m_service;
}

void tst_HttpWire::exactAnswers_data()
{
    const QByteArray system = QStringLiteral("Sys-Abi: %1\r\nSys-OS: %2 %3\r\nSys-Kernel: %4\r\n")
                                  .arg(QSysInfo::buildAbi(), QSysInfo::prettyProductName(),
                                       QSysInfo::currentCpuArchitecture(), QSysInfo::kernelVersion())
                                  .toUtf8();
    const QByteArray notFound = QString::fromUtf8("404 Not Found («не найдено»)\r\n").toUtf8();
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("error") << QByteArray("/p1/error")
                           << "HTTP/1.1 404 Error\r\n" + localHead() + "Cache-Control: no-store\r\nContent-Length: "
                                  + QByteArray::number(notFound.size())
                                  + "\r\nContent-Type: text/plain; charset=UTF-8\r\nConnection: Keep-Alive\r\n"
                                    "Generated-Time: T sec\r\n" + system + "\r\n" + notFound;
    QTest::newRow("authentication request")
        << QByteArray("/p1/auth")
        << "HTTP/1.1 401 \r\n" + localHead() + "Cache-Control: no-store\r\nContent-Length: 0\r\n"
               "WWW-Authenticate: Basic realm=\"Vorn v.2 Authenticating\"\r\nGenerated-Time: T sec\r\n"
               "Connection: Keep-Alive\r\n\r\n";
    QTest::newRow("redirect") << QByteArray("/p1/go")
                              << "HTTP/1.1 303 Redirect\r\n" + localHead()
                                     + "Location: /there\r\nContent-Length: 0\r\nGenerated-Time: T sec\r\n\r\n";
    QTest::newRow("plain text") << QByteArray("/p1/t")
                                << "HTTP/1.1 200 OK\r\n" + localHead()
                                       + "Content-Length: 17\r\nContent-Type: text/plain; charset=UTF-8\r\n"
                                         "Expires: DATE GMT\r\nCache-Control: no-cache, must-revalidate\r\nPragma: no-cache\r\n"
                                         "Connection: Keep-Alive\r\nGenerated-Time: T sec\r\n" + system
                                       + "\r\np1:/t:NoEncrypted";
}

void tst_HttpWire::exactAnswers()
{
    QFETCH(QByteArray, target);
    QTEST(RawHttpClient::normalized(m_service->get(QString::fromUtf8(target))), "answer");
}

void tst_HttpWire::keepAliveAndPipelining()
{
    RawHttpClient client(m_service->httpPort());
    client.send("GET /p1/a HTTP/1.1\r\n\r\nGET /p1/b HTTP/1.1\r\n\r\nPOST /p1/c HTTP/1.1\r\nContent-Type: text/plain\r\n"
                "Content-Length: 3\r\n\r\nxyzGET /p1/d HTTP/1.1\r\n\r\n");
    QCOMPARE(ServiceTree::bodyOf(client.nextAnswer()), QByteArray("p1:/a:NoEncrypted"));
    QCOMPARE(ServiceTree::bodyOf(client.nextAnswer()), QByteArray("p1:/b:NoEncrypted"));
    QCOMPARE(ServiceTree::bodyOf(client.nextAnswer()), QByteArray("p1:/c:NoEncrypted"));
    QCOMPARE(ServiceTree::bodyOf(client.nextAnswer()), QByteArray("p1:/d:NoEncrypted"));
    client.send("GET /p1/e HTTP/1.1\r\n\r\n");
    QCOMPARE(ServiceTree::bodyOf(client.nextAnswer()), QByteArray("p1:/e:NoEncrypted"));
}

void tst_HttpWire::slowClientByteByByte()
{
    RawHttpClient client(m_service->httpPort());
    client.socket().setSocketOption(QAbstractSocket::LowDelayOption, 1);
    const QByteArray request = "GET /p1/slow HTTP/1.1\r\nHost: 127.0.0.1\r\nX-One: 1\r\nX-Two: 2\r\n\r\n";
    for (char byte : request) {
        client.send(QByteArray(1, byte));
        QVERIFY(client.socket().bytesToWrite() == 0 || client.socket().waitForBytesWritten(1000));
    }
    QCOMPARE(ServiceTree::bodyOf(client.nextAnswer()), QByteArray("p1:/slow:NoEncrypted"));
}

void tst_HttpWire::traversalRefused_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("dot dot") << QByteArray("/../etc/vorn.xml");
    QTest::newRow("under stat") << QByteArray("/stat/../../etc/vorn.xml");
    QTest::newRow("encoded dots") << QByteArray("/%2e%2e/etc/vorn.xml");
    QTest::newRow("encoded slashes") << QByteArray("/stat/..%2f..%2fetc%2fvorn.xml");
    QTest::newRow("backslashes") << QByteArray("/..\\..\\etc\\vorn.xml");
    QTest::newRow("encoded backslashes") << QByteArray("/stat/%2e%2e%5c%2e%2e%5cetc%5cvorn.xml");
}

void tst_HttpWire::traversalRefused()
{
    QFETCH(QByteArray, target);
    RawHttpClient client(m_service->httpPort());
    client.send("GET " + target + " HTTP/1.1\r\n\r\n");
    const QByteArray answer = client.nextAnswer();
    QVERIFY2(answer.startsWith("HTTP/1.1 400 Error\r\n"), answer.constData());
    QVERIFY(!answer.contains("<Vorn"));
    QVERIFY(client.waitClosed());
}

void tst_HttpWire::oversizedHeadRefused()
{
    RawHttpClient client(m_service->httpPort());
    client.send("GET /p1/x HTTP/1.1\r\nX-Big: " + QByteArray(70000, 'b') + "\r\n\r\n");
    QVERIFY(client.nextAnswer().startsWith("HTTP/1.1 431 Error\r\n"));
    QVERIFY(client.waitClosed());
}

void tst_HttpWire::unreadBodyIsSkipped()
{
    RawHttpClient client(m_service->httpPort());
    const QByteArray smuggled = "GET /p1/smuggled HTTP/1.1\r\n\r\n";
    client.send("GET /p1/a HTTP/1.1\r\nContent-Length: " + QByteArray::number(smuggled.size()) + "\r\n\r\n" + smuggled
                + "GET /p1/b HTTP/1.1\r\n\r\n");
    QCOMPARE(ServiceTree::bodyOf(client.nextAnswer()), QByteArray("p1:/a:NoEncrypted"));
    QCOMPARE(ServiceTree::bodyOf(client.nextAnswer()), QByteArray("p1:/b:NoEncrypted"));
}

bool tst_HttpWire::makeKeys(ScratchInstall& tree)
{
    QDir().mkpath(tree.path("etc/ssl"));
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", tree.path("etc/ssl/vorn.key"),
                              "-out", tree.path("etc/ssl/vorn.crt"), "-subj", "/O=Vorn Test/CN=127.0.0.1", "-days", "2"});
    return openssl.waitForFinished(30000) && openssl.exitCode() == 0;
}

// "enabled" alone switches HTTPS on: the server chooses a free port, makes
// the default cert element and loads vorn.key with vorn.crt.
void tst_HttpWire::httpsSwitchedOnByConfiguration()
{
    ServiceTree service;
    service.setServerChildren(QStringLiteral("<ssl enabled=\"true\"/>"));
    service.addPost("p1", kEcho);
    QVERIFY(makeKeys(service.install()));
    QVERIFY2(service.serve(), qPrintable(service.output()));
    QVERIFY2(service.httpsPort() != 0, qPrintable(service.output()));
    QByteArray out;
    QVERIFY2(runCurl({"-sk", QString("https://127.0.0.1:%1/p1/x").arg(service.httpsPort())}, &out), qPrintable(service.output()));
    QVERIFY2(out.startsWith("p1:/x:TLSv1_"), out.constData());
    QVERIFY(!runCurl({"-sk", "--tlsv1.1", "--tls-max", "1.1", QString("https://127.0.0.1:%1/p1/x").arg(service.httpsPort())}, &out));
    QCOMPARE(ServiceTree::bodyOf(service.get("/p1/plain")), QByteArray("p1:/plain:NoEncrypted"));
}

void tst_HttpWire::httpsOnCommandLinePort()
{
    ServiceTree service;
    service.addPost("p1", kEcho);
    QVERIFY(makeKeys(service.install()));
    QVERIFY2(service.serve({"-ps", "1"}), qPrintable(service.output()));
    QVERIFY2(service.httpsPort() != 0, qPrintable(service.output()));
    QByteArray out;
    QVERIFY(runCurl({"-sk", QString("https://127.0.0.1:%1/p1/y").arg(service.httpsPort())}, &out));
    QVERIFY2(out.startsWith("p1:/y:TLSv1_"), out.constData());
}

void tst_HttpWire::forwardingRule()
{
    QTcpServer destination;
    QVERIFY(destination.listen(QHostAddress::LocalHost, 0));
    ServiceTree service;
    service.setServerAttributes(QStringLiteral("forwarding=\"127.0.0.1:127.0.0.1:%1\"").arg(destination.serverPort()));
    service.addPost("p1", kEcho);
    QVERIFY2(service.serve(), qPrintable(service.output()));

    QTcpSocket client;
    client.connectToHost("127.0.0.1", service.httpPort());
    QVERIFY(client.waitForConnected(5000));
    QVERIFY(destination.waitForNewConnection(5000));
    QTcpSocket* far = destination.nextPendingConnection();
    client.write("GET /p1/x HTTP/1.1\r\n\r\n");
    QVERIFY(client.waitForBytesWritten(5000));
    QByteArray atFar;
    while (atFar.size() < 22 && far->waitForReadyRead(5000))
        atFar += far->readAll();
    QCOMPARE(atFar, QByteArray("GET /p1/x HTTP/1.1\r\n\r\n"));
    far->write("relayed");
    QVERIFY(far->waitForBytesWritten(5000));
    QByteArray atClient;
    while (atClient.size() < 7 && client.waitForReadyRead(5000))
        atClient += client.readAll();
    QCOMPARE(atClient, QByteArray("relayed"));
}

QTEST_MAIN(tst_HttpWire)
#include "tst_httpwire.moc"
