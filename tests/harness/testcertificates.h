#ifndef TESTCERTIFICATES_H
#define TESTCERTIFICATES_H

#include <QString>
#include <QTemporaryDir>

// Keys and certificates made with the openssl command when a test starts,
// in a folder of their own: a test CA and a server certificate it signed
// for localhost and 127.0.0.1, a self-signed one for the same names, a
// self-signed one for another host, and the CA-signed key once more under
// a pass phrase. Each pair sits in a folder of its own as "<name>.key" and
// "<name>.crt".
class TestCertificates
{
public:
    static constexpr const char* kPassPhrase = "geheim";

    // Makes the set once per process; false (with the openssl output in
    // error()) when the command fails.
    static bool make();
    static QString error() { return s_error; }

    static QString caCertificate() { return path(QStringLiteral("ca/ca.crt")); }
    static QString dir(const QString& set) { return path(set); }
    static QString key(const QString& set) { return path(QStringLiteral("%1/%1.key").arg(set)); }
    static QString certificate(const QString& set) { return path(QStringLiteral("%1/%1.crt").arg(set)); }
    // One more self-signed pair, for the common name and the subject
    // alternative names given ("IP:127.0.0.9" and the like).
    static bool selfSigned(const QString& set, const QString& name, const QString& altNames);

private:
    static QString path(const QString& relative);
    static bool openssl(const QStringList& arguments);

    static QTemporaryDir& root();
    static QString s_error;
};

#endif
