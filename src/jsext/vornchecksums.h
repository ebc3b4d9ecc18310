#ifndef VORNCHECKSUMS_H
#define VORNCHECKSUMS_H

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

// The checksums and digests of the host over plain bytes: no state, no
// engine, callable from any thread. Each CRC runs over the first `count`
// bytes of the data and returns its register as it stands at the end.
class VornChecksums
{
public:
    VornChecksums() = delete;

    // The CCITT polynomial x^16 + x^12 + x^5 + 1.
    static constexpr quint16 kCcittPolynom = 0x1021;

    // CRC-16/MODBUS.
    static quint16 crc16(const QByteArray& data, int count);
    // CRC-16/CCITT-FALSE.
    static quint16 crc16Ccitt(const QByteArray& data, int count);
    // CRC-16/CCITT-FALSE over a polynomial of the caller's.
    static quint16 crc16CcittPolynom(const QByteArray& data, int count, quint16 polynom);
    // CRC-32/JAMCRC: the common CRC-32 without its final inversion.
    static quint32 crc32(const QByteArray& data, int count);
    // CRC-16/X-25.
    static quint16 polimaster(const QByteArray& data, int count);
    // CRC-16/MODBUS over the Latin-1 form of a text.
    static quint16 elemer(const QString& text);
    // XOR of the bytes from `from` up to, not including, `to`.
    static quint8 lrc(const QByteArray& data, int from, int to);
    // Sum of the first `count` bytes modulo 256.
    static quint8 asciiSum(const QByteArray& data, int count);

    // The digest in lowercase hexadecimal.
    static QString digestHex(const QByteArray& data, QCryptographicHash::Algorithm algorithm);
};

#endif
