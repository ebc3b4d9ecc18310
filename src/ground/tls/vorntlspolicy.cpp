/*
 * Sorts certificate errors into those a handshake may go past and those worth telling the user.
 * Both list filters ask mayIgnore() about an error, so none lands in both lists; settle() applies
 * the two to one reply. An error outside the identity group, such as an expired certificate, lands
 * in neither: it is not ignored and yields no text.
 */
#include "vorntlspolicy.h"

#include <QCoreApplication>
#include <QtNetwork/QNetworkReply>

namespace {

// The errors a self-signed certificate, or one signed by a CA this machine
// does not know, brings with it.
bool isUnknownIssuer(QSslError::SslError error)
{
    return error == QSslError::SelfSignedCertificate || error == QSslError::UnableToGetLocalIssuerCertificate
        || error == QSslError::UnableToVerifyFirstCertificate;
}

} // namespace

bool VornTlsPolicy::mayIgnore(QSslError::SslError error, bool selfSignedAllowed)
{
    return selfSignedAllowed && isUnknownIssuer(error);
}

QList<QSslError> VornTlsPolicy::ignorable(const QList<QSslError>& errors, bool selfSignedAllowed)
{
    QList<QSslError> ignored;
    for (const QSslError& error : errors) {
        if (mayIgnore(error.error(), selfSignedAllowed))
            ignored << error;
    }
    return ignored;
}

QList<QSslError> VornTlsPolicy::identityRefusals(const QList<QSslError>& errors, bool selfSignedAllowed)
{
    QList<QSslError> refused;
    for (const QSslError& error : errors) {
        // HostNameMismatch counts as identity here but not in isUnknownIssuer(), so mayIgnore()
        // refuses it whatever the setting and it is reported under both.
        const bool identity = isUnknownIssuer(error.error()) || error.error() == QSslError::HostNameMismatch;
        if (identity && !mayIgnore(error.error(), selfSignedAllowed))
            refused << error;
    }
    return refused;
}

QString VornTlsPolicy::refusalText(const QSslError& error)
{
    // arg() fills the lowest numbered marker first, so the number goes to %0 and the error's text
    // to %1.
    return QCoreApplication::translate("VornTlsPolicy", "ошибка проверки сертификата %0: %1")
        .arg(int(error.error()))
        .arg(error.errorString());
}

QStringList VornTlsPolicy::settle(QNetworkReply* reply, const QList<QSslError>& errors, bool selfSignedAllowed)
{
    QStringList refusals;
    for (const QSslError& error : identityRefusals(errors, selfSignedAllowed))
        refusals << refusalText(error);
    const QList<QSslError> ignored = ignorable(errors, selfSignedAllowed);
    // A null reply is allowed: nothing is ignored then, but the refusal texts are still returned.
    if (reply && !ignored.isEmpty())
        reply->ignoreSslErrors(ignored);
    return refusals;
}
