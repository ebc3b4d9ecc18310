#include <QtTest>

#include <QtNetwork/QNetworkDatagram>
#include <QtNetwork/QNetworkInterface>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QUdpSocket>

#include "servicetree.h"
#include "testhttppeer.h"
#include "vornframing.h"

// The running service looks for updates when a script asks: over UDP at
// the update hosts of its configuration, then over HTTPS. Responders of
// the test stand in for the update hosts on loopback.
class tst_UpdateFinders : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void udpOfferFromTheUpdateHost();
    void httpsAfterAnEmptyUdpSearch_data();
    void httpsAfterAnEmptyUdpSearch();
    void oversizedAnswerIsDropped();

private:
    QTemporaryDir m_keys;
    TestCertificate m_certificate;
};

namespace {

const char kFind[] = "function ans(http) {\n"
                     "    server.update_finder.connect(function (offer) {\n"
                     "        post.log('i', 'offer ' + offer.host + ' ' + offer.rev + ' ' + offer.post"
                     " + ' ' + (offer.distr === undefined));\n"
                     "    });\n"
                     "    server.update_find();\n"
                     "    http.respPlainText('searching');\n"
                     "}\n";

QByteArray framed(const QVariant& value)
{
    VornFraming framing;
    framing.setProtoSelf(1);
    return framing.encode(value);
}

// Reads a query the way the service reads an offer: one datagram holds one whole frame, so no
// length has to be looked for first.
QVariant unframed(const QByteArray& frame)
{
    VornFraming framing;
    return framing.decode(frame, VornFraming::DecryptFailure::Drop).value;
}

// One interface has to meet all the conditions at once; loopback alone does not count, although
// the update host of the test is there.
bool hasUsableInterface()
{
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        if (flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning)
            && flags.testFlag(QNetworkInterface::CanMulticast) && !flags.testFlag(QNetworkInterface::IsLoopBack)
            && !iface.addressEntries().isEmpty())
            return true;
    }
    return false;
}

// A UDP port whose TCP twin is free as well: both finders use one port.
bool listenOnTwinPorts(QUdpSocket* udp, QTcpServer* tcp)
{
    // Port 0 lets the system choose a free UDP port, but the same number may be taken for TCP.
    // Then the UDP socket is closed and the next round draws another number, up to 20 times. A
    // failed UDP bind ends the search at once, since another round would ask for the same thing.
    for (int attempt = 0; attempt < 20; ++attempt) {
        tcp->close();
        if (!udp->bind(QHostAddress(QHostAddress::LocalHost), 0))
            return false;
        if (tcp->listen(QHostAddress::LocalHost, udp->localPort()))
            return true;
        udp->close();
    }
    return false;
}

// The update host's HTTPS answer naming the build it offers.
// The service with the post that starts a search, the update host on
// loopback at the port.
bool serveAskingUpdateHost(ServiceTree& tree, quint16 port, int searchMs, bool ignoreSelfSigned)
{
    if (!tree.isReady())
        return false;
    // The settings go in before serve, because the service reads its configuration when it starts.
    // The host is given by name, and that name is also the one in the test's certificate.
    tree.setServerChildren(QStringLiteral("<update hosts=\"localhost\" port=\"%1\" searchMs=\"%2\"/>"
                                          "<ssl ignoreSelfSignSsl=\"%3\"/>")
                               .arg(port)
                               .arg(searchMs)
                               .arg(ignoreSelfSigned ? QStringLiteral("true") : QStringLiteral("false")));
    tree.addPost(QStringLiteral("p1"), QString::fromLatin1(kFind));
    return tree.serve();
}

// The peak resident memory of the service in kB, from the Linux process status, or -1 when the
// file or the line can't be read. The peak never falls, so a buffer that was filled and freed
// between two readings still shows.
qint64 highWaterKb(ServiceTree& tree)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(tree.install().process().processId()));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // A line "VmHWM:   20480 kB" loses its six-character label, then the blanks around the
        // rest, and the first word left is 20480.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

QByteArray offeredBuild(const TestHttpPeer::Request&)
{
    // The number becomes the "r1300" that the accepted row of the HTTPS case looks for in the
    // output.
    const QByteArray body = "build {\"rev\": 1300}";
    return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n"
           + body;
}

} // namespace

void tst_UpdateFinders::initTestCase()
{
    // The certificate names localhost, the host in the HTTPS address, so the name matches and
    // being self-signed is the only objection left for the setting to decide.
    m_certificate = TestCertificate::make(m_keys.path(), QStringLiteral("localhost"), QStringLiteral("DNS:localhost"));
    QVERIFY(!m_certificate.key.isNull() && !m_certificate.certificate.isNull());
}

// A forged offer from a host that is not an update host is refused; the
// update host's own offer is taken and reaches the script.
void tst_UpdateFinders::udpOfferFromTheUpdateHost()
{
    if (!hasUsableInterface())
        QSKIP("the finder asks from the addresses of network interfaces, and this machine has none");
    QUdpSocket responder;
    QTcpServer twin;
    QVERIFY(listenOnTwinPorts(&responder, &twin));
    QUdpSocket forger;
    QVERIFY(forger.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));

    ServiceTree tree;
    QVERIFY(tree.isReady());
    // 20 seconds keep the search open while the test reads the query, sends the forged offer,
    // waits for its refusal and only then sends the true one.
    tree.setServerChildren(QStringLiteral("<update hosts=\"localhost\" port=\"%1\" searchMs=\"20000\"/>")
                               .arg(responder.localPort()));
    tree.addPost(QStringLiteral("p1"), QString::fromLatin1(kFind));
    QVERIFY2(tree.serve(), qPrintable(tree.output()));
    // The script's response is here before any offer has been sent, so it does not depend on the
    // outcome of the search.
    QCOMPARE(ServiceTree::bodyOf(tree.get(QStringLiteral("/p1/"))), QByteArray("searching"));

    QTRY_VERIFY_WITH_TIMEOUT(responder.hasPendingDatagrams(), 10000);
    const QNetworkDatagram query = responder.receiveDatagram();
    const QVariantMap asked = unframed(query.data()).toMap();
    QCOMPARE(asked.value(QStringLiteral("rev")).toInt(), 1112);
    QCOMPARE(asked.value(QStringLiteral("toolchane")).toString(), QStringLiteral("qt5158_Linux.x64_gcc1220"));
    // With the two values above checked, the size shows that the query carries nothing else.
    QCOMPARE(asked.size(), 2);

    QVariantMap offer{{QStringLiteral("distr"), QVariantList{QStringLiteral("qt5158_Linux.x64_gcc1220")}},
                      {QStringLiteral("rev"), 1200},
                      {QStringLiteral("http"), 8111},
                      {QStringLiteral("https"), 0},
                      {QStringLiteral("post"), QStringLiteral("stat")}};
    // Both senders write the same bytes to the address and port the query came from, so the
    // content can't be what tells them apart. The forger goes first: its refusal must leave the
    // search running for the real offer.
    forger.writeDatagram(framed(offer), query.senderAddress(), quint16(query.senderPort()));
    QVERIFY2(tree.install().waitForOutput(QStringLiteral("предложение обновления не от узла обновлений: 127.0.0.2")),
             qPrintable(tree.output()));
    responder.writeDatagram(framed(offer), query.senderAddress(), quint16(query.senderPort()));
    QVERIFY2(tree.install().waitForOutput(QStringLiteral("offer 127.0.0.1 1200 stat true")), qPrintable(tree.output()));
    QVERIFY2(tree.install().waitForOutput(QStringLiteral("найден источник обновления: http://127.0.0.1:8111/stat/ (r1200)")),
             qPrintable(tree.output()));
    QVERIFY(tree.output().contains(QStringLiteral("Автообновление не поддерживается вашей ОС")));
    // The text ends in "http" and so matches https as well: once an offer came over UDP, no search
    // over either may begin.
    QVERIFY(!tree.output().contains(QStringLiteral("идет поиск обновлений: http")));
    QVERIFY(tree.stop(15));
}

void tst_UpdateFinders::httpsAfterAnEmptyUdpSearch_data()
{
    QTest::addColumn<bool>("ignoreSelfSigned");
    QTest::addColumn<QString>("expected");
    // The port isn't known until the test binds it, so the row keeps %1 in its text and the test
    // fills it in.
    QTest::newRow("self-signed accepted by the setting")
        << true << QStringLiteral("найден источник обновления: https://localhost:%1/updater/ (r1300)");
    QTest::newRow("self-signed refused") << false << QStringLiteral("ошибка проверки сертификата");
}

void tst_UpdateFinders::httpsAfterAnEmptyUdpSearch()
{
    QFETCH(bool, ignoreSelfSigned);
    QFETCH(QString, expected);
    // This socket holds the UDP port and is never read or answered, so the UDP search runs out
    // after its 300 ms and the HTTPS one follows.
    QUdpSocket silent;
    TestHttpPeer https(offeredBuild);
    https.useTls(m_certificate.key, m_certificate.certificate);
    QVERIFY(listenOnTwinPorts(&silent, &https));

    ServiceTree tree;
    QVERIFY2(serveAskingUpdateHost(tree, https.serverPort(), 300, ignoreSelfSigned), qPrintable(tree.output()));
    tree.get(QStringLiteral("/p1/"));
    // The answer comes from this process: its event loop must run.
    if (expected.contains(QLatin1String("%1")))
        expected = expected.arg(https.serverPort());
    QTRY_VERIFY2_WITH_TIMEOUT(tree.output().contains(expected), qPrintable(tree.output()), 20000);
    // This line comes from the UDP search that found nothing, so it appears even in the row where
    // HTTPS then finds the build.
    QVERIFY(tree.output().contains(QStringLiteral("обновления не найдены")));
    if (ignoreSelfSigned) {
        QCOMPARE(https.requests.size(), 1);
        QVERIFY2(https.requests.at(0).head.startsWith("GET /updater/?rev HTTP/1.1\r\n"),
                 https.requests.at(0).head.constData());
    } else {
        // The second such line belongs to the HTTPS search. Waiting for it makes sure that search
        // is over before the requests are counted.
        QTRY_VERIFY_WITH_TIMEOUT(tree.output().count(QStringLiteral("обновления не найдены")) == 2, 10000);
        // The certificate is refused during the TLS handshake, before the service sends any HTTP,
        // so the peer has no request to record.
        QCOMPARE(https.requests.size(), 0);
    }
    QVERIFY(tree.stop(15));
}

// An update host's answer longer than any offer is dropped as it comes in,
// though it ends in an offer: the host keeps no more of it than the bound.
void tst_UpdateFinders::oversizedAnswerIsDropped()
{
    constexpr int kBodyMiB = 64;
    QUdpSocket silent;
    TestHttpPeer https([](const TestHttpPeer::Request&) {
        // 64 << 20 is 67108864 spaces, and the offer stands after them. A client that kept only
        // the tail, or the whole body, would still find it.
        const QByteArray body = QByteArray(kBodyMiB << 20, ' ') + "build {\"rev\": 1300}";
        // Without a Content-Length the head does not give the size away; the client can only
        // notice it while the body comes in.
        return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n" + body;
    });
    https.useTls(m_certificate.key, m_certificate.certificate);
    QVERIFY(listenOnTwinPorts(&silent, &https));

    ServiceTree tree;
    QVERIFY2(serveAskingUpdateHost(tree, https.serverPort(), 5000, true), qPrintable(tree.output()));
    // Taken once the service is up, so that the memory of its start is not counted as growth.
    const qint64 before = highWaterKb(tree);
    tree.get(QStringLiteral("/p1/"));
    // One line for the silent UDP search and one for the dropped HTTPS answer; after the second
    // the download is over and the peak can be read.
    QTRY_VERIFY2_WITH_TIMEOUT(tree.output().count(QStringLiteral("обновления не найдены")) == 2, qPrintable(tree.output()),
                              30000);
    const qint64 grown = highWaterKb(tree) - before;
    qInfo("an answer of %d MiB: the host's VmHWM grew by %lld kB", kBodyMiB, grown);
    // The TLS library and the request's thread come first.
    QVERIFY2(grown < 24 * 1024, qPrintable(QString::number(grown)));
    QVERIFY2(tree.output().contains(QStringLiteral("ответ узла обновлений длиннее 65536 байт отброшен: https://localhost:%1/updater/?rev")
                                        .arg(https.serverPort())),
             qPrintable(tree.output()));
    QVERIFY(!tree.output().contains(QStringLiteral("найден источник обновления")));
    // The service still serves the post after dropping the answer.
    QCOMPARE(ServiceTree::bodyOf(tree.get(QStringLiteral("/p1/"))), QByteArray("searching"));
    QVERIFY(tree.stop(15));
}

QTEST_GUILESS_MAIN(tst_UpdateFinders)
#include "tst_updatefinders.moc"
