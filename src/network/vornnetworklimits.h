#ifndef VORNNETWORKLIMITS_H
#define VORNNETWORKLIMITS_H

#include <QByteArray>

// The digests that authenticate UDP fragment datagrams: the writer and the
// receiver of one installation must compute them alike.
class VORNNetworkLimits
{
public:
    VORNNetworkLimits() = delete;

    static QByteArray sha256(const QByteArray& data);
    // HMAC over SHA-256 (a key longer than one 64-byte block is hashed first).
    static QByteArray hmacSha256(QByteArray key, const QByteArray& data);
};

#endif
