#ifndef VORNTCPPACKETPROTO_H
#define VORNTCPPACKETPROTO_H

#include <QByteArray>
#include <QtGlobal>

// The fixed packet header a TCP client can cut raw input by: a 56-byte
// header whose signed 16-bit number at offset 17 times the byte at offset
// 4 times 4 is the length of the body that follows. Numbers are read
// little-endian.
class VornTcpPacketProto
{
public:
    struct Field
    {
        enum Kind { Signed = 2, Unsigned = 3 };
        int kind;
        quint16 offset;
        qint8 size;
        int end() const { return size > 0 ? offset + size : 0; }
    };

    // One header field of the bytes; 0 for an unused field, an unknown
    // kind or size, or a field beyond the bytes.
    static int getValue(const Field& field, const QByteArray& bytes);

    // The packet length (modulo 65536) the header at the front of bytes
    // gives; false when the length field is not used.
    bool packetLength(const QByteArray& bytes, qint64* length) const;
    // Bytes to wait for before a header is read: the set minimum, else the
    // end of the last field.
    int minimumLength() const;

    Field marker {Field::Unsigned, 0, 4};
    Field count {Field::Signed, 17, 2};
    Field width {Field::Unsigned, 4, 1};
    quint16 minLength = 56;
    int addend = 56;
    int multiplier = 4;
};

#endif
