/*
 * Puts single certificate errors and one mixed list to VornTlsPolicy, with no network.
 * verdicts_data() turns each error into two rows, one per state of the self-signed setting, and
 * verdicts() puts each row to the single-error rule and to both list filters, so that the three
 * cannot drift apart unnoticed. The other tests cover what a single error cannot show: the order
 * within a list and the wording of a refusal.
 */
#include <QtTest>

#include "vorntlspolicy.h"

// The one rule on certificate errors: what the self-signed setting lets
// through, what nothing lets through, and which refusals are told to the
// user.
class tst_VornTlsPolicy : public QObject
{
    Q_OBJECT
private slots:
    void verdicts_data();
    void verdicts();
    void listsKeepTheirOrder();
    void refusalText();
};

void tst_VornTlsPolicy::verdicts_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<bool>("ignored");
    QTest::addColumn<bool>("told");
    struct Row
    {
        const char* name;
        QSslError::SslError error;
        // Used by the setting-on row alone; with the setting off nothing is ignored.
        bool ignoredWhenAllowed;
        bool identity;
    };
    const Row rows[] = {
        {"self-signed", QSslError::SelfSignedCertificate, true, true},
        {"unknown issuer", QSslError::UnableToGetLocalIssuerCertificate, true, true},
        {"first certificate unverified", QSslError::UnableToVerifyFirstCertificate, true, true},
        {"another host", QSslError::HostNameMismatch, false, true},
        {"self-signed in the chain", QSslError::SelfSignedCertificateInChain, false, false},
        {"expired", QSslError::CertificateExpired, false, false},
        {"not yet valid", QSslError::CertificateNotYetValid, false, false},
        {"revoked", QSslError::CertificateRevoked, false, false},
        {"bad signature", QSslError::CertificateSignatureFailed, false, false},
    };
    for (const Row& row : rows) {
        QTest::addRow("%s, setting off", row.name) << int(row.error) << false << false << row.identity;
        // Told means an identity error that is still refused: "self-signed" with the setting on is
        // ignored and so not told, while "another host" is told under both settings and "expired"
        // under neither.
        QTest::addRow("%s, setting on", row.name)
            << int(row.error) << true << row.ignoredWhenAllowed << (row.identity && !row.ignoredWhenAllowed);
    }
}

void tst_VornTlsPolicy::verdicts()
{
    QFETCH(int, error);
    QFETCH(bool, allowed);
    QFETCH(bool, ignored);
    QFETCH(bool, told);
    const QList<QSslError> errors {QSslError(QSslError::SslError(error))};
    QCOMPARE(VornTlsPolicy::mayIgnore(QSslError::SslError(error), allowed), ignored);
    QCOMPARE(VornTlsPolicy::ignorable(errors, allowed).size(), ignored ? 1 : 0);
    QCOMPARE(VornTlsPolicy::identityRefusals(errors, allowed).size(), told ? 1 : 0);
}

// A self-signed certificate for another host brings two errors; the
// setting lets one through, so the handshake still fails on the other.
void tst_VornTlsPolicy::listsKeepTheirOrder()
{
    const QList<QSslError> errors {QSslError(QSslError::HostNameMismatch), QSslError(QSslError::SelfSignedCertificate),
                                   QSslError(QSslError::UnableToVerifyFirstCertificate)};
    const QList<QSslError> ignored = VornTlsPolicy::ignorable(errors, true);
    QCOMPARE(ignored, (QList<QSslError> {errors.at(1), errors.at(2)}));
    QCOMPARE(VornTlsPolicy::identityRefusals(errors, true), QList<QSslError> {errors.at(0)});
    // With the setting off all three are refused identity errors, so the result equals the input,
    // order included.
    QCOMPARE(VornTlsPolicy::identityRefusals(errors, false), errors);
}

void tst_VornTlsPolicy::refusalText()
{
    const QSslError error(QSslError::HostNameMismatch);
    // 22 is the numeric value of HostNameMismatch. The Russian text is the source string itself,
    // so the comparison holds as long as no translation is installed.
    QCOMPARE(VornTlsPolicy::refusalText(error),
             QStringLiteral("ошибка проверки сертификата 22: ") + error.errorString());
}

QTEST_GUILESS_MAIN(tst_VornTlsPolicy)
#include "tst_vorntlspolicy.moc"
