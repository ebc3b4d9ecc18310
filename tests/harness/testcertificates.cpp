/*
 * Makes a family of short-lived certificates with the openssl program and offers them to TLS
 * tests. make() does the work once per process, and the sets land in a temporary folder that lasts
 * until the program ends. The authorities come first, since the signed sets need their keys, and
 * the locked set is derived from the server set. addPolicyRows() names these sets in its test
 * data, and trustCa() needs the CA file, so make() has to succeed before either is put to use.
 */
#include "testcertificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QtTest>

// Holds the command and output of the last openssl run that failed; a later success does not clear
// it.
QString TestCertificates::s_error;

namespace {

// Both the name and the address are listed, so a client that connects by either one finds a match.
const QString kLocalNames = QStringLiteral("DNS:localhost,IP:127.0.0.1");

} // namespace

QTemporaryDir& TestCertificates::root()
{
    // Created at the first call and removed with its content when the program's static objects are
    // destroyed.
    static QTemporaryDir dir;
    return dir;
}

QString TestCertificates::path(const QString& relative)
{
    return root().filePath(relative);
}

bool TestCertificates::openssl(const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    // The exit code means something only after a normal exit, so a crash is ruled out first. A
    // program that cannot be started ends up in the error branch too, as waitForFinished() then
    // gives false.
    if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    s_error = QStringLiteral("openssl %1: %2").arg(arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(process.readAll()));
    return false;
}

bool TestCertificates::selfSigned(const QString& set, const QString& name, const QString& altNames)
{
    QDir().mkpath(dir(set));
    // With -x509 the key and the certificate come from one command, without a request file. -nodes
    // leaves the key without a pass phrase, so a server can load it unattended.
    return openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-keyout", key(set), "-out",
                    certificate(set), "-subj", "/O=Vorn tests/CN=" + name, "-addext", "subjectAltName=" + altNames});
}

// Valid for `days` from now; a negative count makes it expire before it
// was issued, so it is out of date at once.
bool TestCertificates::signedBy(const QString& ca, const QString& set, const QString& name, const QString& altNames,
                                int days)
{
    // Signing takes two steps: a new key with a request, then a certificate issued with the CA's
    // key. The set named by `ca` must therefore exist already. The alternative names go through a
    // file, because they are not part of the request made here.
    QDir().mkpath(dir(set));
    QFile extensions(path(set + QStringLiteral("/ext.cnf")));
    if (!extensions.open(QIODevice::WriteOnly) || extensions.write(("subjectAltName=" + altNames).toUtf8()) < 0)
        return false;
    // Closing flushes the text to disk before openssl reads it by name.
    extensions.close();
    const QString request = path(set + QStringLiteral("/") + set + QStringLiteral(".req"));
    const bool made = openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", key(set), "-out", request, "-subj",
                               "/O=Vorn tests/CN=" + name})
        && openssl({"x509", "-req", "-in", request, "-CA", certificate(ca), "-CAkey", key(ca), "-CAcreateserial",
                    "-days", QString::number(days), "-out", certificate(set), "-extfile", extensions.fileName()});
    // Both helper files go whether or not the signing worked; the key and the certificate stay.
    QFile::remove(request);
    QFile::remove(extensions.fileName());
    return made;
}

bool TestCertificates::make()
{
    // -1 means not tried yet, 0 failed and 1 done. It is set to 0 before the work starts, so after
    // a failure later calls return false at once instead of trying again.
    static int made = -1;
    if (made >= 0)
        return made == 1;
    made = 0;
    const QString ca = QStringLiteral("ca");
    const QString foreignCa = QStringLiteral("foreignca");
    if (!root().isValid() || !selfSigned(ca, QStringLiteral("Vorn Test CA"), QStringLiteral("DNS:ca.invalid"))
        || !selfSigned(foreignCa, QStringLiteral("Foreign Test CA"), QStringLiteral("DNS:ca.invalid"))
        || !selfSigned(QStringLiteral("self"), QStringLiteral("localhost"), kLocalNames)
        || !selfSigned(QStringLiteral("other"), QStringLiteral("other.example"), QStringLiteral("DNS:other.example"))
        || !signedBy(ca, QStringLiteral("server"), QStringLiteral("localhost"), kLocalNames, 2)
        || !signedBy(ca, QStringLiteral("elsewhere"), QStringLiteral("other.example"), QStringLiteral("DNS:other.example"), 2)
        || !signedBy(ca, QStringLiteral("expired"), QStringLiteral("localhost"), kLocalNames, -1)
        || !signedBy(foreignCa, QStringLiteral("foreign"), QStringLiteral("localhost"), kLocalNames, 2))
        return false;
    QDir().mkpath(dir(QStringLiteral("locked")));
    // The locked set is the server's own key, encrypted with the pass phrase. The key pair is the
    // same, so the server's certificate fits it and is simply copied.
    if (!openssl({"rsa", "-traditional", "-aes256", "-in", key("server"), "-out", key("locked"), "-passout",
                  QStringLiteral("pass:") + QLatin1String(kPassPhrase)})
        || !QFile::copy(certificate("server"), certificate("locked")))
        return false;
    made = 1;
    return true;
}

void TestCertificates::addPolicyRows()
{
    QTest::addColumn<QString>("set");
    QTest::addColumn<bool>("selfSignedAllowed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("refusal");
    struct Row
    {
        const char* name;
        const char* set;
        bool acceptedWhenAllowed;
        const char* refusalWhenRefused;
        const char* refusalWhenAllowed;
    };
    // Each entry becomes two test rows, one per policy. "self" gives a row that is refused with
    // "9" and one that is accepted with an empty refusal; "other" is refused both times, with "9"
    // and then "22". The expired set is refused with an empty text, so an empty refusal does not
    // mean accepted.
    const Row rows[] = {
        {"good", "server", true, "", ""},
        {"another host's", "elsewhere", false, "22", "22"},
        {"unknown CA", "foreign", true, "11", ""},
        {"self-signed", "self", true, "9", ""},
        {"self-signed for another host", "other", false, "9", "22"},
        {"expired", "expired", false, "", ""},
    };
    for (const Row& row : rows) {
        // With self-signed certificates refused, the server set is the only one accepted.
        const bool good = qstrcmp(row.set, "server") == 0;
        QTest::addRow("%s, self-signed refused", row.name)
            << QString::fromLatin1(row.set) << false << good << QString::fromLatin1(row.refusalWhenRefused);
        QTest::addRow("%s, self-signed allowed", row.name)
            << QString::fromLatin1(row.set) << true << row.acceptedWhenAllowed
            << QString::fromLatin1(row.refusalWhenAllowed);
    }
}

bool TestCertificates::trustCa()
{
    const QList<QSslCertificate> ca = QSslCertificate::fromPath(caCertificate());
    // fromPath() gives an empty list for a file it cannot read, so this also catches a CA that was
    // never made.
    if (ca.size() != 1)
        return false;
    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    trusting.addCaCertificate(ca.first());
    // The default holds for the whole process and is taken up by sockets created afterwards;
    // existing ones keep their configuration.
    QSslConfiguration::setDefaultConfiguration(trusting);
    return true;
}
