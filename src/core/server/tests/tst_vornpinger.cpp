/*
 * Runs the pinger against a LoopbackPeer and looks at the bytes that arrive. initTestCase() picks
 * the address once and puts it into the certificate, so both TLS tests share m_host and the
 * pinger's port.
 */
#include <QtTest>

#include <QRandomGenerator>

#include "loopbackpeer.h"
#include "testcertificates.h"
#include "vornframing.h"
#include "vornpinger.h"

// The pinger against a TLS endpoint on the fixed port of a loopback address
// of its own (127.x.y.z, so tests side by side do not meet).
class tst_VornPinger : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void sendsTheMessageOverTls();
    void selfSignedEndpointNeedsTheSetting();
    void stopOnAThreadThatNeverStarted();

private:
    QString m_host;
};

void tst_VornPinger::initTestCase()
{
    // One random number fills three octets: 0x00123456 gives 127.18.52.88. The last one is 7 bits
    // plus 2, so it runs from 2 to 129 and avoids 0, 1 and 255.
    const quint32 random = QRandomGenerator::global()->generate();
    m_host = QStringLiteral("127.%1.%2.%3").arg((random >> 16) & 0xFF).arg((random >> 8) & 0xFF).arg((random & 0x7F) + 2);
    QVERIFY2(TestCertificates::make(), qPrintable(TestCertificates::error()));
    QVERIFY2(TestCertificates::selfSigned(QStringLiteral("pinger"), m_host, QStringLiteral("IP:") + m_host),
             qPrintable(TestCertificates::error()));
    QVERIFY(QSslSocket::supportsSsl());
}

void tst_VornPinger::sendsTheMessageOverTls()
{
    LoopbackPeer endpoint;
    QVERIFY(endpoint.start(TestCertificates::key("pinger"), TestCertificates::certificate("pinger"), QHostAddress(m_host),
                           VornPinger::kTlsPort));
    // The pinger deletes itself when done; the QPointer turning null is the sign the test waits
    // for.
    QPointer<VornPinger> pinger = new VornPinger(nullptr, QStringLiteral("жив"));
    pinger->setHost(m_host);
    pinger->setIgnoreSelfSignSsl(true);
    pinger->initialized();
    QTRY_VERIFY_WITH_TIMEOUT(pinger.isNull(), 10000);
    // The message travels as a frame, so it is decoded before comparing; the Cyrillic text also
    // shows that non-ASCII characters survive.
    VornFraming reader;
    const QByteArray frame = endpoint.received();
    QCOMPARE(reader.decode(frame, VornFraming::DecryptFailure::Drop).value, QVariant(QStringLiteral("жив")));
}

void tst_VornPinger::selfSignedEndpointNeedsTheSetting()
{
    LoopbackPeer endpoint;
    QVERIFY(endpoint.start(TestCertificates::key("pinger"), TestCertificates::certificate("pinger"), QHostAddress(m_host),
                           VornPinger::kTlsPort));
    QPointer<VornPinger> pinger = new VornPinger(nullptr, QStringLiteral("жив"));
    pinger->setHost(m_host);
    // Called directly, without initialized(), so the result is at hand and the test deletes the
    // pinger itself.
    QVERIFY(!pinger->rfunc());
    delete pinger.data();
    // The refusal must come before any of the message is sent.
    QCOMPARE(endpoint.received(), QByteArray());
}

void tst_VornPinger::stopOnAThreadThatNeverStarted()
{
    VornPinger pinger(nullptr, 1);
    pinger.stop();
    QVERIFY(!pinger.isRunning());
}

QTEST_GUILESS_MAIN(tst_VornPinger)
#include "tst_vornpinger.moc"
