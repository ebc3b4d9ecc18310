#ifndef TESTCERTIFICATES_H
#define TESTCERTIFICATES_H

#include <QString>
#include <QTemporaryDir>

// Keys and certificates made with the openssl command when a test starts,
// in a folder of their own: a test CA ("ca") and, signed by it, a server
// certificate for localhost and 127.0.0.1 ("server"), one for another host
// ("elsewhere") and one for localhost that has expired ("expired"); a
// second CA that no test trusts ("foreignca") and a localhost certificate
// it signed ("foreign"); a self-signed one for localhost ("self") and one
// for another host ("other"); and the server key once more under a pass
// phrase ("locked"). Each pair sits in a folder of its own as
// "<name>.key" and "<name>.crt".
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

    // The rows every TLS client of the host is tested with against a peer
    // at 127.0.0.1 showing the set's certificate, while the test CA is
    // trusted: columns "set", "selfSignedAllowed" (the user's setting),
    // "accepted" and "refusal" (the number of the error a client that logs
    // its refusals names, empty when it names none).
    static void addPolicyRows();
    // Adds the test CA to the process's default TLS configuration, so the
    // sockets made afterwards trust it; false when it cannot be read.
    static bool trustCa();

private:
    static QString path(const QString& relative);
    static bool openssl(const QStringList& arguments);
    static bool signedBy(const QString& ca, const QString& set, const QString& name, const QString& altNames, int days);

    static QTemporaryDir& root();
    static QString s_error;
};

#endif
