/*
 * Each test gets a fresh server and post, starts a TLS listener with one of two certificates made
 * once for the whole run, and requests its root path from a script. It then checks the requester's
 * error, the log and what reached the listener. The name of the test function chooses the server
 * setting, so init() and the names belong together.
 */
#include <QtTest>

#include "extpost.h"
#include "testhttppeer.h"
#include "vornlog.h"

// HttpRequester over HTTPS to listeners with self-signed certificates: the
// server's ignoreSelfSignSsl lets such a certificate through, but never one
// made out for another host.
class tst_VornHttpRequesterSsl : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void selfSignedRefusedByDefault();
    void selfSignedAllowed();
    void hostMismatchRefusedEvenWhenAllowed();

private:
    QString text(const QString& code) { return m_ext.text(code); }
    void get(const TestHttpPeer& peer);

    ExtPost m_ext;
    QTemporaryDir m_certDir;
    TestCertificate m_localCert;
    TestCertificate m_otherCert;
};

namespace {

QByteArray okText(const TestHttpPeer::Request&)
{
    // Content-Length must match the two bytes of "ok".
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok";
}

} // namespace

void tst_VornHttpRequesterSsl::initTestCase()
{
    // The certificate covers both the name and the loopback address, so the host matches whichever
    // of the two the URL uses.
    m_localCert = TestCertificate::make(m_certDir.path(), QStringLiteral("localhost"),
                                        QStringLiteral("DNS:localhost,IP:127.0.0.1"));
    m_otherCert = TestCertificate::make(m_certDir.path(), QStringLiteral("other.example"),
                                        QStringLiteral("DNS:other.example"));
    QVERIFY(!m_localCert.key.isNull() && !m_otherCert.certificate.isNull());
}

void tst_VornHttpRequesterSsl::init()
{
    setLogThreshold(2);
    // The match is case-sensitive: selfSignedAllowed and hostMismatchRefusedEvenWhenAllowed turn
    // the setting on, selfSignedRefusedByDefault leaves it off. A new test picks its mode through
    // its name.
    const bool allowSelfSigned = QByteArray(QTest::currentTestFunction()).contains("Allowed");
    QVERIFY(m_ext.start(allowSelfSigned ? QByteArray("<ssl ignoreSelfSignSsl='true'/>") : QByteArray()));
    // Reading the value back from the script proves that the setting arrived before a test relies
    // on it.
    QCOMPARE(text(QStringLiteral("server.ignoreSelfSignSsl")), allowSelfSigned ? QStringLiteral("true") : QStringLiteral("false"));
    m_ext.run(QStringLiteral("var done = 0; var r = new HttpRequester('client'); function back() { ++done; }"));
}

void tst_VornHttpRequesterSsl::cleanup()
{
    // Qt Test also calls this after a failed test function, so the next one starts without a
    // leftover server.
    m_ext.stop();
}

void tst_VornHttpRequesterSsl::get(const TestHttpPeer& peer)
{
    m_ext.run(QStringLiteral("r.get('%1', back);").arg(peer.url(QStringLiteral("/"))));
    // The macro keeps the event loop running while it waits for the callback. On a timeout it
    // returns from this helper only, and the calling test goes on to its own checks.
    QTRY_COMPARE(text(QStringLiteral("done")), QStringLiteral("1"));
}

void tst_VornHttpRequesterSsl::selfSignedRefusedByDefault()
{
    TestHttpPeer peer(okText);
    peer.useTls(m_localCert.key, m_localCert.certificate);
    get(peer);
    QCOMPARE(text(QStringLiteral("r.error")), QStringLiteral("6"));
    QVERIFY(m_ext.host.logHas(QStringLiteral("ошибка проверки сертификата 9:")));
    // An empty list shows that the connection ended before any HTTP request got through.
    QVERIFY(peer.requests.isEmpty());
}

void tst_VornHttpRequesterSsl::selfSignedAllowed()
{
    TestHttpPeer peer(okText);
    peer.useTls(m_localCert.key, m_localCert.certificate);
    get(peer);
    // Joining the three values checks error, status and body in one comparison.
    QCOMPARE(text(QStringLiteral("[r.error, r.httpStatus, r.respStr()].join()")), QStringLiteral("0,200,ok"));
    QVERIFY(!m_ext.host.logHas(QStringLiteral("ошибка проверки сертификата")));
}

void tst_VornHttpRequesterSsl::hostMismatchRefusedEvenWhenAllowed()
{
    TestHttpPeer peer(okText);
    peer.useTls(m_otherCert.key, m_otherCert.certificate);
    get(peer);
    QCOMPARE(text(QStringLiteral("r.error")), QStringLiteral("6"));
    QVERIFY(m_ext.host.logHas(QStringLiteral("ошибка проверки сертификата 22:")));
    // This certificate is self-signed too, but with the setting on error 9 must not be logged; the
    // refusal has to come from error 22 alone.
    QVERIFY(!m_ext.host.logHas(QStringLiteral("ошибка проверки сертификата 9:")));
    QVERIFY(peer.requests.isEmpty());
}

VORN_POST_TEST_MAIN(tst_VornHttpRequesterSsl)
#include "tst_vornhttprequesterssl.moc"
