#ifndef VORNCOOKIERECORD_H
#define VORNCOOKIERECORD_H

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

// One cookie as its file holds it once decrypted: a data stream (two CRC-16
// fields, the JSON of the value, the times, the name), compressed. Bytes
// in, the fields or the reason they were refused out; no file, no engine.
class VornCookieRecord
{
    Q_DECLARE_TR_FUNCTIONS(VornServer)
public:
    enum class Check { Ok, Packing, Oversized, Crc1, Crc2, Truncated, Nameless };
    struct Fields
    {
        QString name;
        QString json;
        qint64 lastUse = 0;
        qint64 created = 0;
    };

    // A packed record no larger than the largest file that is read.
    static constexpr qint64 kMaxPacked = 2048;
    // Deflate shrinks nothing below about a 1032nd: a record that declares
    // more than that of its packed bound was not written here, and is not
    // given the room it asks for.
    static constexpr quint32 kMaxUnpacked = 1032 * kMaxPacked;

    static QByteArray encode(const Fields& fields, const QString& password);
    static QByteArray pack(const Fields& fields, const QString& password);
    static Check decode(const QByteArray& stream, const QString& password, Fields* fields);
    static Check unpack(const QByteArray& packed, const QString& password, Fields* fields);
    static quint16 crc16(const QByteArray& bytes);
    // The log text of a refusal.
    static QString checkText(Check check);
};

#endif
