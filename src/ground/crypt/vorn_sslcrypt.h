#ifndef VORN_SSLCRYPT_H
#define VORN_SSLCRYPT_H

#include <QByteArray>
#include <QString>
#include <QVariant>

// The face of the module's resolver that the rest of the system calls. Every
// result is a QVariant: valid with a QByteArray, invalid when refused or failed.
class VORN_SSLCrypt
{
public:
    VORN_SSLCrypt() = delete;

    static QVariant encrypt(const QString& text, const QString& password);
    static QVariant encrypt(const QByteArray& data, const QString& password);
    static QVariant encrypt(const QByteArray& data, const QByteArray& password);

    static QVariant decrypt(const QString& text, const QString& password);
    static QVariant decrypt(const QByteArray& block, const QString& password);
    static QVariant decrypt(const QByteArray& ciphertext, const QByteArray& password, const QByteArray& iv);

    static quint16 random_uint16(quint16 max);
    static quint32 random_uint32(quint32 max);
    static quint64 random_uint64(quint64 max);
    static double random_double();
};

#endif
