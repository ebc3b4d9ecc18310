#ifndef VORN_SSLUTILS_H
#define VORN_SSLUTILS_H

#include <QList>
#include <QString>
#include <QVariantMap>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslCipher>
#include <QtNetwork/QSslError>
#include <QtNetwork/QSslSocket>

// What the TLS-capable socket classes show scripts of an encrypted link,
// and the texts they take their TLS settings from. No state.
class VORN_SSLUtils
{
public:
    VORN_SSLUtils() = delete;

    static QSsl::SslProtocol protocol(const QSslCipher& cipher);
    static QString protocolString(int protocol);
    static QString protocolString(const QSslCipher& cipher);
    static QString encryptionMethod(const QSslCipher& cipher);
    static QString authenticationMethod(const QSslCipher& cipher);
    static QString keyExchangeMethod(const QSslCipher& cipher);
    static int supportedBits(const QSslCipher& cipher);
    static int usedBits(const QSslCipher& cipher);
    // The seven cipher keys; nothing for a null cipher.
    static void clientInfo(const QSslCipher& cipher, QVariantMap& map);
    // The protocol text the clients show: dots as underscores.
    static QString linkProtocolText(const QSslCipher& cipher);

    static QString issuerInfo(const QSslCertificate& certificate, QSslCertificate::SubjectInfo info);
    static QString subjectInfo(const QSslCertificate& certificate, QSslCertificate::SubjectInfo info);
    static QString certInfo(const QSslCertificate& certificate, const QString& keyName, const QString& certName);
    // Adds the PEM certificate of the file to the CA certificates of the
    // process's default TLS configuration, so sockets made afterwards
    // trust it. A null certificate and the reason when it cannot.
    static QSslCertificate addRootCertificate(const QString& fileName, QString* failure);

    // A protocol name in any letter case; -1 with ok false when unknown.
    static int protocolFromName(const QString& name, bool* ok);
    // What writing the sslProto setting stores: the named protocol, else
    // SecureProtocols on a TLS object and -1 on a plain one; an empty name
    // changes nothing. False, with the report, for an empty or unknown name.
    static bool protocolSetting(const QString& name, bool ssl, int* protocol, QString* failure);
    static QString verifyModeName(int mode);
    // A mode name, a word that contains one, or a digit; false when none fits.
    static bool verifyModeFromName(const QString& name, int* mode);
    // The script error of a verification mode name that fits none.
    static QString verifyModeChoices();
    static QString modeText(QSslSocket::SslMode mode);

    // The errors a peer may pass with where ignoreSelfSignSsl wired the
    // handler that asks: a self-signed certificate or an unknown issuer,
    // never a certificate for another host (the host's one rule).
    static QList<QSslError> ignorableErrors(const QList<QSslError>& errors, bool trace);
};

#endif
