#include "testcertificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>

QString TestCertificates::s_error;

QTemporaryDir& TestCertificates::root()
{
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
    if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    s_error = QStringLiteral("openssl %1: %2").arg(arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(process.readAll()));
    return false;
}

bool TestCertificates::selfSigned(const QString& set, const QString& name, const QString& altNames)
{
    QDir().mkpath(dir(set));
    return openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-keyout", key(set), "-out",
                    certificate(set), "-subj", "/O=Vorn tests/CN=" + name, "-addext", "subjectAltName=" + altNames});
}

bool TestCertificates::make()
{
    static int made = -1;
    if (made >= 0)
        return made == 1;
    made = 0;
    const QString localNames = QStringLiteral("DNS:localhost,IP:127.0.0.1");
    if (!root().isValid() || !selfSigned(QStringLiteral("ca"), QStringLiteral("Vorn Test CA"), QStringLiteral("DNS:ca.invalid"))
        || !selfSigned(QStringLiteral("self"), QStringLiteral("localhost"), localNames)
        || !selfSigned(QStringLiteral("other"), QStringLiteral("other.example"), QStringLiteral("DNS:other.example")))
        return false;
    QDir().mkpath(dir(QStringLiteral("server")));
    QFile extensions(path(QStringLiteral("server/ext.cnf")));
    if (!extensions.open(QIODevice::WriteOnly) || extensions.write(("subjectAltName=" + localNames).toUtf8()) < 0)
        return false;
    extensions.close();
    const QString request = path(QStringLiteral("server/server.req"));
    const bool signedByCa =
        openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", key("server"), "-out", request, "-subj",
                 "/O=Vorn tests/CN=localhost"})
        && openssl({"x509", "-req", "-in", request, "-CA", caCertificate(), "-CAkey", key("ca"), "-CAcreateserial",
                    "-days", "2", "-out", certificate("server"), "-extfile", extensions.fileName()});
    QFile::remove(request);
    QFile::remove(extensions.fileName());
    QDir().mkpath(dir(QStringLiteral("locked")));
    if (!signedByCa
        || !openssl({"rsa", "-traditional", "-aes256", "-in", key("server"), "-out", key("locked"), "-passout",
                     QStringLiteral("pass:") + QLatin1String(kPassPhrase)})
        || !QFile::copy(certificate("server"), certificate("locked")))
        return false;
    made = 1;
    return true;
}
