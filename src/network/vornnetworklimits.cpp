/*
 * Computes both digests with Qt's one-shot hash calls; each result is the raw 32 bytes, not hex
 * text.
 */
#include "vornnetworklimits.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

QByteArray VORNNetworkLimits::sha256(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

QByteArray VORNNetworkLimits::hmacSha256(QByteArray key, const QByteArray& data)
{
    return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha256);
}
