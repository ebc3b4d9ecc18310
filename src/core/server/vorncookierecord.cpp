/*
 * Turns the fields of a cookie into compressed bytes with two checks, and back. pack() encodes,
 * then compresses; unpack() bounds the sizes, uncompresses, then decodes. The first sum covers all
 * that follows it, the second only the password, so damage and a wrong password are told apart.
 * encode() and decode() must keep the same field order and stream version.
 */
#include "vorncookierecord.h"

#include <QDataStream>
#include <QtEndian>

namespace {

// Pins the byte layout whatever Qt runs the program; another value could make written files
// unreadable.
constexpr int kStreamVersion = 12;
constexpr int kZipLevel = 9;
constexpr quint16 kCrcPolynomial = 0xA001;
constexpr quint16 kCrcStart = 0xFFFF;
// qCompress's own head: the unpacked size, big-endian.
constexpr int kSizeHead = 4;

} // namespace

quint16 VornCookieRecord::crc16(const QByteArray& bytes)
{
    quint16 crc = kCrcStart;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        // Eight right shifts per byte, and a 1 shifted out brings in the polynomial: 0xFFFF
        // becomes 0x7FFF ^ 0xA001 = 0xDFFE. Empty input gives 0xFFFF.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ kCrcPolynomial) : quint16(crc >> 1);
    }
    return crc;
}

QByteArray VornCookieRecord::encode(const Fields& fields, const QString& password)
{
    QByteArray stream;
    QDataStream out(&stream, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    // The two zero bytes hold the place of the sum, which can be taken only once the rest is
    // written.
    out << quint8(0) << quint8(0) << qint16(crc16(password.toLatin1())) << fields.json << fields.lastUse
        << fields.created << fields.name;
    const quint16 sum = crc16(stream.mid(2));
    // Low byte first, as decode() reads it: 0x1234 is stored as 34 12.
    stream[0] = char(sum & 0xFF);
    stream[1] = char(sum >> 8);
    return stream;
}

QByteArray VornCookieRecord::pack(const Fields& fields, const QString& password)
{
    return qCompress(encode(fields, password), kZipLevel);
}

// The data stream reads a text by pieces of what is there, so a length
// past the end holds no more than the bytes given.
VornCookieRecord::Check VornCookieRecord::decode(const QByteArray& stream, const QString& password, Fields* fields)
{
    if (stream.size() < 4)
        return Check::Truncated;
    const quint16 stored = quint16(quint8(stream.at(0)) | (quint8(stream.at(1)) << 8));
    if (stored != crc16(stream.mid(2)))
        return Check::Crc1;
    QDataStream in(stream);
    in.setVersion(kStreamVersion);
    quint8 low = 0;
    quint8 high = 0;
    qint16 passwordCheck = 0;
    in >> low >> high >> passwordCheck;
    // Written signed: without the cast, a sum of 0xFFFF would compare as -1 against 65535.
    if (quint16(passwordCheck) != crc16(password.toLatin1()))
        return Check::Crc2;
    in >> fields->json >> fields->lastUse >> fields->created >> fields->name;
    // A stream keeps its first error, so one test after the reads covers them all.
    if (in.status() != QDataStream::Ok)
        return Check::Truncated;
    return fields->name.isEmpty() ? Check::Nameless : Check::Ok;
}

VornCookieRecord::Check VornCookieRecord::unpack(const QByteArray& packed, const QString& password, Fields* fields)
{
    if (packed.size() <= kSizeHead)
        return Check::Packing;
    // Reads the declared size before qUncompress() can allocate it; the bound is 1032 * 2048 =
    // 2113536 bytes.
    if (packed.size() > kMaxPacked || qFromBigEndian<quint32>(packed.constData()) > kMaxUnpacked)
        return Check::Oversized;
    const QByteArray stream = qUncompress(packed);
    return stream.isEmpty() ? Check::Packing : decode(stream, password, fields);
}

QString VornCookieRecord::checkText(Check check)
{
    switch (check) {
    case Check::Ok:
        return QString();
    case Check::Packing:
        return tr("ошибка распаковки");
    case Check::Oversized:
        return tr("ошибка распаковки: запись больше %1 байт").arg(kMaxUnpacked);
    case Check::Crc1:
        return tr("ошибка %1").arg(QStringLiteral("CRC 1"));
    case Check::Crc2:
        return tr("ошибка %1").arg(QStringLiteral("CRC 2"));
    case Check::Truncated:
        return tr("ошибка: запись обрезана");
    case Check::Nameless:
        return tr("ошибка: запись без имени");
    }
    return QString();
}
