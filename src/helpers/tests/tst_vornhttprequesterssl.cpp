/*
 * Runs one HTTPS GET from a script for each row of certificates_data() and checks the outcome from
 * three sides: the script's result, the bytes the peer received and the log. The certificates and
 * the trusted test CA are set up once for all rows, while the post and the peer are new for each
 * row.
 */
#include <QtTest>

#include <QSslConfiguration>

#include "loopbackpeer.h"
#include "posthost.h"
#include "testcertificates.h"
#include "vornlog.h"

// HttpRequester over HTTPS to a loopback peer showing each kind of
// certificate, with the server's ignoreSelfSignSsl off and on: the host's
// one rule decides, and a refusal of the peer's identity is logged.
class tst_VornHttpRequesterSsl : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void certificates_data();
    void certificates();

private:
    QString text(const QString& code) { return m_ext.attempt(code); }

    PostHost m_ext;
    QSslConfiguration m_saved;
};

void tst_VornHttpRequesterSsl::initTestCase()
{
    QVERIFY2(TestCertificates::make(), qPrintable(TestCertificates::error()));
    // Saved before trustCa(), so that cleanupTestCase() puts back the configuration from before
    // the test CA was trusted.
    m_saved = QSslConfiguration::defaultConfiguration();
    QVERIFY(TestCertificates::trustCa());
}

void tst_VornHttpRequesterSsl::cleanupTestCase()
{
    QSslConfiguration::setDefaultConfiguration(m_saved);
}

void tst_VornHttpRequesterSsl::cleanup()
{
    m_ext.stop();
}

void tst_VornHttpRequesterSsl::certificates_data()
{
    TestCertificates::addPolicyRows();
}

void tst_VornHttpRequesterSsl::certificates()
{
    QFETCH(QString, set);
    QFETCH(bool, selfSignedAllowed);
    QFETCH(bool, accepted);
    QFETCH(QString, refusal);
    setLogThreshold(2);
    const QString ssl = QStringLiteral("<ssl ignoreSelfSignSsl='%1'/>").arg(selfSignedAllowed ? "true" : "false");
    QVERIFY(m_ext.startScriptPost(QStringLiteral("main"), PostHost::kStarted, ssl.toUtf8()));
    LoopbackPeer peer;
    QVERIFY(peer.start(TestCertificates::key(set), TestCertificates::certificate(set)));
    // The callback is expected on success and on refusal alike, so waiting for done to become 1
    // serves both outcomes.
    m_ext.run(QStringLiteral("var done = 0; var r = new HttpRequester('client'); r.get('https://127.0.0.1:%1/', function () { ++done; });")
                  .arg(peer.serverPort()));
    if (accepted) {
        // A GET has no body, so the blank line ends the request; the reply waits for it.
        QTRY_VERIFY(peer.received().endsWith("\r\n\r\n"));
        peer.send("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok");
    }
    QTRY_COMPARE(text(QStringLiteral("done")), QStringLiteral("1"));
    const QString log = m_ext.logSince();
    if (accepted) {
        QCOMPARE(text(QStringLiteral("[r.error, r.httpStatus, r.respStr()].join()")), QStringLiteral("0,200,ok"));
    } else {
        QCOMPARE(text(QStringLiteral("r.error")), QStringLiteral("6"));
        // A refused peer must not see even the request line.
        QVERIFY(peer.received().isEmpty());
    }
    // An empty refusal forbids the certificate message altogether; otherwise the log must name
    // that very reason.
    if (refusal.isEmpty())
        QVERIFY2(!log.contains(QStringLiteral("ошибка проверки сертификата")), qPrintable(log));
    else
        QVERIFY2(log.contains(QStringLiteral("ошибка проверки сертификата %1:").arg(refusal)), qPrintable(log));
}

VORN_POST_TEST_MAIN(tst_VornHttpRequesterSsl)
#include "tst_vornhttprequesterssl.moc"
