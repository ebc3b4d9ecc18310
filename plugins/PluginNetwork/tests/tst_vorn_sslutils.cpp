#include <QtTest>

#include <QFile>
#include <QtNetwork/QSslConfiguration>

#include "loopbackpeer.h"
#include "netposthost.h"
#include "testcertificates.h"
#include "vorn_sslutils.h"

// The TLS texts the socket classes show and take: protocol and mode names,
// the certificate report and the certificate errors a peer may pass with
// where ignoreSelfSignSsl allows; and the plug-in's TCP client, whose
// handler the setting wires, against a loopback peer showing each kind of
// certificate.
class tst_VORN_SSLUtils : public QObject
{
    Q_OBJECT
private slots:
    void protocolTexts_data();
    void protocolTexts();
    void protocolNames_data();
    void protocolNames();
    void verifyModeNames_data();
    void verifyModeNames();
    void nullCipherReports();
    void certificateReport();
    void ignorableErrors_data();
    void ignorableErrors();
    void clientCertificates_data();
    void clientCertificates();
};

void tst_VORN_SSLUtils::protocolTexts_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QString>("text");
    QTest::newRow("unknown") << -1 << "UnknownProtocol";
    QTest::newRow("SslV3") << 0 << "SslV3";
    QTest::newRow("TlsV1SslV3") << 6 << "TlsV1SslV3";
    QTest::newRow("TlsV1_2OrLater") << 10 << "TlsV1_2OrLater";
    QTest::newRow("TlsV1_3OrLater") << 16 << "TlsV1_3OrLater";
    QTest::newRow("beyond the table") << 17 << "UnknownProtocol (17)";
}

void tst_VORN_SSLUtils::protocolTexts()
{
    QFETCH(int, protocol);
    QTEST(VORN_SSLUtils::protocolString(protocol), "text");
}

void tst_VORN_SSLUtils::protocolNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("protocol");
    QTest::newRow("mixed case") << "tLsV1_2" << 4;
    QTest::newRow("old name of TLS 1.0") << "TlsV1" << 2;
    QTest::newRow("secure") << "SecureProtocols" << 7;
    QTest::newRow("dtls") << "dtlsv1_2orlater" << 14;
    QTest::newRow("not accepted") << "TlsV1SslV3" << -1;
    QTest::newRow("the unknown name") << "UnknownProtocol" << -1;
}

void tst_VORN_SSLUtils::protocolNames()
{
    QFETCH(QString, name);
    QFETCH(int, protocol);
    bool known = true;
    QCOMPARE(VORN_SSLUtils::protocolFromName(name, &known), protocol);
    QCOMPARE(known, protocol != -1);
}

void tst_VORN_SSLUtils::verifyModeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("taken");
    const char* const names[] = {"VerifyNone", "QueryPeer", "VerifyPeer", "AutoVerifyPeer"};
    for (int mode = 0; mode < 4; ++mode) {
        QTest::newRow(names[mode]) << names[mode] << mode << true;
        QTest::newRow(QByteArray::number(mode).constData()) << QString::number(mode) << mode << true;
    }
    QTest::newRow("word with none") << "none at all" << 0 << true;
    QTest::newRow("first letter") << "quiet" << 1 << true;
    QTest::newRow("unknown") << "x" << 0 << false;
    QTest::newRow("empty") << "" << 0 << false;
}

void tst_VORN_SSLUtils::verifyModeNames()
{
    QFETCH(QString, name);
    QFETCH(int, mode);
    int chosen = -1;
    QTEST(VORN_SSLUtils::verifyModeFromName(name, &chosen), "taken");
    QCOMPARE(chosen, mode);
    if (QTest::currentDataTag()[0] >= 'A' && QTest::currentDataTag()[0] <= 'Z')
        QCOMPARE(VORN_SSLUtils::verifyModeName(chosen), name);
    QCOMPARE(VORN_SSLUtils::verifyModeName(7), QStringLiteral("unknown"));
}

void tst_VORN_SSLUtils::nullCipherReports()
{
    const QSslCipher none;
    QCOMPARE(VORN_SSLUtils::protocolString(none), QStringLiteral("NoEncrypted"));
    QCOMPARE(VORN_SSLUtils::encryptionMethod(none), QStringLiteral("NoEncrypted"));
    QCOMPARE(VORN_SSLUtils::authenticationMethod(none), QStringLiteral("NoEncrypted"));
    QCOMPARE(VORN_SSLUtils::keyExchangeMethod(none), QStringLiteral("NoEncrypted"));
    QCOMPARE(VORN_SSLUtils::supportedBits(none) + VORN_SSLUtils::usedBits(none), 0);
    QVariantMap map {{QStringLiteral("kept"), 1}};
    VORN_SSLUtils::clientInfo(none, map);
    QCOMPARE(map.keys(), QStringList {QStringLiteral("kept")});
}

void tst_VORN_SSLUtils::certificateReport()
{
    const QString rule(53, QLatin1Char('-'));
    QCOMPARE(VORN_SSLUtils::certInfo(QSslCertificate(), QString(), QString()),
             rule + QStringLiteral("\n ") + rule + QStringLiteral("\n ") + rule + QStringLiteral("\n ") + rule);
    QVERIFY2(TestCertificates::make(), qPrintable(TestCertificates::error()));
    QFile file(TestCertificates::certificate(QStringLiteral("server")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines =
        VORN_SSLUtils::certInfo(QSslCertificate(file.readAll()), QStringLiteral("k.key"), QStringLiteral("c.crt"))
            .split(QStringLiteral("\n "));
    QCOMPARE(lines, (QStringList {rule, "PrivateKey:  k.key", "Certificate: c.crt", rule, "issuer   O: Vorn tests",
                                  "issuer  CN: Vorn Test CA", rule, "subject  O: Vorn tests", "subject CN: localhost", rule}));
}

void tst_VORN_SSLUtils::ignorableErrors_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("ignored");
    QTest::newRow("self-signed") << int(QSslError::SelfSignedCertificate) << true;
    QTest::newRow("self-signed in the chain") << int(QSslError::SelfSignedCertificateInChain) << false;
    QTest::newRow("unknown issuer") << int(QSslError::UnableToGetLocalIssuerCertificate) << true;
    QTest::newRow("first certificate") << int(QSslError::UnableToVerifyFirstCertificate) << true;
    QTest::newRow("host name mismatch") << int(QSslError::HostNameMismatch) << false;
    QTest::newRow("expired") << int(QSslError::CertificateExpired) << false;
}

void tst_VORN_SSLUtils::ignorableErrors()
{
    QFETCH(int, error);
    QFETCH(bool, ignored);
    const QList<QSslError> errors {QSslError(QSslError::SslError(error))};
    QCOMPARE(VORN_SSLUtils::ignorableErrors(errors, false).size(), ignored ? 1 : 0);
}

// The plug-in logs no refusal: a refused certificate reaches the script as
// a failed connection.
void tst_VORN_SSLUtils::clientCertificates_data()
{
    TestCertificates::addPolicyRows();
}

void tst_VORN_SSLUtils::clientCertificates()
{
    QFETCH(QString, set);
    QFETCH(bool, selfSignedAllowed);
    QFETCH(bool, accepted);
    QVERIFY2(TestCertificates::make(), qPrintable(TestCertificates::error()));
    NetPostHost net;
    QVERIFY(net.start());
    LoopbackPeer peer;
    QVERIFY(peer.start(TestCertificates::key(set), TestCertificates::certificate(set)));
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    net.eval(QStringLiteral("var c = new VORNTcpClient(); c.ssl = true; c.ignoreSelfSignSsl = %1;"
                            " c.addRootCert('%2');")
                 .arg(selfSignedAllowed ? "true" : "false", TestCertificates::caCertificate()));
    const bool connected =
        net.eval(QStringLiteral("c.connectToServer('127.0.0.1', %1, 5000)").arg(peer.serverPort())).toBool();
    QSslConfiguration::setDefaultConfiguration(saved);
    QCOMPARE(connected, accepted);
    QCOMPARE(net.eval(QStringLiteral("c.isEncrypted")).toBool(), accepted);
    net.stop();
}

VORN_POST_TEST_MAIN(tst_VORN_SSLUtils)
#include "tst_vorn_sslutils.moc"
