#ifndef VORNTLSPOLICY_H
#define VORNTLSPOLICY_H

#include <QList>
#include <QString>
#include <QStringList>
#include <QtNetwork/QSslError>

class QNetworkReply;

// The one rule on certificate errors for every TLS client and server of the
// host and its plug-ins. A certificate made out for another host is never
// accepted; a self-signed one, or one whose issuer is unknown, only where
// the user's setting allows self-signed certificates; every other error
// ends the handshake.
class VornTlsPolicy
{
public:
    VornTlsPolicy() = delete;

    static bool mayIgnore(QSslError::SslError error, bool selfSignedAllowed);
    // The errors of the list a handshake may go past, for ignoreSslErrors.
    static QList<QSslError> ignorable(const QList<QSslError>& errors, bool selfSignedAllowed);
    // The refused errors a user can tell apart from a broken link: those of
    // the identity of the peer (self-signed, unknown issuer, another host).
    static QList<QSslError> identityRefusals(const QList<QSslError>& errors, bool selfSignedAllowed);
    // "ошибка проверки сертификата %0: %1" with the error's number and text.
    static QString refusalText(const QSslError& error);
    // What the host's own HTTPS clients do with a reply's errors: tell it
    // which to ignore, and give back the texts of the identity refusals for
    // their log.
    static QStringList settle(QNetworkReply* reply, const QList<QSslError>& errors, bool selfSignedAllowed);
};

#endif
