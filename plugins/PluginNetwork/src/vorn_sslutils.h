#ifndef VORN_SSLUTILS_H
#define VORN_SSLUTILS_H

#include <QList>
#include <QString>
#include <QVariantMap>
#include <QtNetwork/QSsl>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslCipher>
#include <QtNetwork/QSslError>

// How the TLS-capable socket classes show an encrypted link to scripts:
// the negotiated cipher as texts and numbers, protocol names both ways,
// the certificate report, and which verification errors a peer may pass.
class VORN_SSLUtils
{
public:
    VORN_SSLUtils() = delete;

    static QSsl::SslProtocol protocol(const QSslCipher& cipher);
    static QString encryptionMethod(const QSslCipher& cipher);
    static QString authenticationMethod(const QSslCipher& cipher);
    static QString keyExchangeMethod(const QSslCipher& cipher);
    static int supportedBits(const QSslCipher& cipher);
    static int usedBits(const QSslCipher& cipher);
    static QString protocolString(QSsl::SslProtocol protocol);
    static QString protocolString(const QSslCipher& cipher);
    // The value of a protocol name, letter case ignored; false for a name
    // that is no protocol a script may ask for.
    static bool protocolFromName(const QString& name, int* protocol);
    static QString issuerInfo(const QSslCertificate& certificate, QSslCertificate::SubjectInfo info);
    static QString subjectInfo(const QSslCertificate& certificate, QSslCertificate::SubjectInfo info);
    static QString certInfo(const QSslCertificate& certificate, const QString& keyName, const QString& certName);
    static void clientInfo(const QSslCipher& cipher, QVariantMap& map);
    // The errors of the list a self-signed or privately issued peer
    // certificate causes: those alone may be ignored.
    static QList<QSslError> ignorable(const QList<QSslError>& errors, bool trace);
};

#endif
