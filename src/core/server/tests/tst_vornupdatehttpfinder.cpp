/*
 * Tests VornUpdateHttpFinder in two ways: offeredRev is called directly on reply bodies, and a
 * whole search is run over TLS against a LoopbackPeer on 127.0.0.1. In the second, the certificate
 * decides whether the finder sends its request at all. Once the finder is gone, the offers, the
 * bytes the peer received and the server's log are compared with the row.
 */
#include <QtTest>

#include <QSslConfiguration>

#include "loopbackpeer.h"
#include "serverfixture.h"
#include "testcertificates.h"
#include "vornserver.h"
#include "vornupdatehttpfinder.h"

// What an update host's HTTPS answer must look like to name a build, and
// which update hosts' certificates the finder takes: the host's one rule,
// with the server's ignoreSelfSignSsl off and on.
class tst_VornUpdateHttpFinder : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void offeredRev_data();
    void offeredRev();
    void certificates_data();
    void certificates();

private:
    QSslConfiguration m_saved;
};

void tst_VornUpdateHttpFinder::initTestCase()
{
    ServerTree::prepare();
    QVERIFY2(TestCertificates::make(), qPrintable(TestCertificates::error()));
    // Saved before trustCa(), which changes the default TLS configuration of the process;
    // cleanupTestCase puts it back.
    m_saved = QSslConfiguration::defaultConfiguration();
    QVERIFY(TestCertificates::trustCa());
}

void tst_VornUpdateHttpFinder::cleanupTestCase()
{
    QSslConfiguration::setDefaultConfiguration(m_saved);
}

// The last blank-separated word has to be a number followed by a closing brace. names says whether
// a build is found, and rev is compared only then.
void tst_VornUpdateHttpFinder::offeredRev_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("names");
    QTest::addColumn<int>("rev");
    QTest::newRow("last word") << QByteArray("build {\"rev\": 1300}") << true << 1300;
    QTest::newRow("trailing line end") << QByteArray("rev 1300}\r\n") << true << 1300;
    QTest::newRow("the word alone") << QByteArray("7}") << true << 7;
    QTest::newRow("number without brace") << QByteArray("rev 1300") << false << 0;
    QTest::newRow("brace without number") << QByteArray("rev }") << false << 0;
    QTest::newRow("two blanks leave an empty last word") << QByteArray("rev 1300}  ") << false << 0;
    // The explicit length of 13 keeps the bytes after the zero in the array. They are ignored: 12
    // is found, not 999.
    QTest::newRow("cut at a zero byte") << QByteArray("rev 12}\0 999}", 13) << true << 12;
    QTest::newRow("empty") << QByteArray() << false << 0;
}

void tst_VornUpdateHttpFinder::offeredRev()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, names);
    int rev = 0;
    QCOMPARE(VornUpdateHttpFinder::offeredRev(body, &rev), names);
    if (names)
        QTEST(rev, "rev");
}

void tst_VornUpdateHttpFinder::certificates_data()
{
    TestCertificates::addPolicyRows();
}

void tst_VornUpdateHttpFinder::certificates()
{
    QFETCH(QString, set);
    QFETCH(bool, selfSignedAllowed);
    QFETCH(bool, accepted);
    QFETCH(QString, refusal);
    ServerTree::resetProcess();
    ServerFixture server(QStringLiteral("<Vorn><server logTrsh='2' port='0'><ssl ignoreSelfSignSsl='%1'/></server></Vorn>")
                             .arg(selfSignedAllowed ? "true" : "false")
                             .toUtf8());
    QCOMPARE(server->ignoreSelfSignSsl(), selfSignedAllowed);
    LoopbackPeer peer;
    QVERIFY(peer.start(TestCertificates::key(set), TestCertificates::certificate(set)));
    VornUpdateHosts hosts;
    hosts.hosts = QStringList {QStringLiteral("127.0.0.1")};
    hosts.port = peer.serverPort();
    VornUpdateQuery query;
    query.ownRev = server->info(QStringLiteral("vorn_svn")).toInt();
    query.selfSignedAllowed = server->ignoreSelfSignSsl();
    QPointer<VornUpdateHttpFinder> finder = new VornUpdateHttpFinder(server.server, hosts, query);
    QList<VornUpdateOffer> found;
    connect(finder.data(), &VornUpdateHttpFinder::offerFound, [&found](const VornUpdateOffer& offer) { found << offer; });
    if (accepted) {
        // The reply waits until the request is complete, its end marked by the blank line.
        // Content-Length 19 is the exact length of the body sent.
        QTRY_VERIFY(peer.received().endsWith("\r\n\r\n"));
        QVERIFY(peer.received().startsWith("GET /updater/?rev HTTP/1.1\r\n"));
        peer.send("HTTP/1.1 200 OK\r\nContent-Length: 19\r\n\r\nbuild {\"rev\": 9999}");
    }
    // QPointer turns null when the finder is deleted, which marks the end of the search for
    // accepted and refused certificates alike.
    QTRY_VERIFY(!finder);
    const QString log = server.newLog();
    QCOMPARE(found.size(), accepted ? 1 : 0);
    // A refused host must not even see the request, so in that case the peer has received nothing.
    if (accepted)
        QCOMPARE(found.at(0).rev, 9999);
    else
        QVERIFY(peer.received().isEmpty());
    if (refusal.isEmpty())
        QVERIFY2(!log.contains(QStringLiteral("ошибка проверки сертификата")), qPrintable(log));
    else
        QVERIFY2(log.contains(QStringLiteral("ошибка проверки сертификата %1:").arg(refusal)), qPrintable(log));
}

QTEST_GUILESS_MAIN(tst_VornUpdateHttpFinder)
#include "tst_vornupdatehttpfinder.moc"
