#include "vorntcppacketproto.h"

#include <QtEndian>

int VornTcpPacketProto::getValue(const Field& field, const QByteArray& bytes)
{
    if (field.size <= 0 || field.offset + field.size > bytes.size())
        return 0;
    const uchar* at = reinterpret_cast<const uchar*>(bytes.constData()) + field.offset;
    const bool isSigned = field.kind == Field::Signed;
    if (field.kind != Field::Signed && field.kind != Field::Unsigned)
        return 0;
    switch (field.size) {
    case 1:
        return isSigned ? int(qint8(*at)) : int(*at);
    case 2:
        return isSigned ? int(qFromLittleEndian<qint16>(at)) : int(qFromLittleEndian<quint16>(at));
    case 4:
        return qFromLittleEndian<qint32>(at);
    case 8:
        return int(qFromLittleEndian<qint64>(at));
    default:
        return 0;
    }
}

int VornTcpPacketProto::minimumLength() const
{
    return minLength != 0 ? minLength : qMax(marker.end(), qMax(count.end(), width.end()));
}

bool VornTcpPacketProto::packetLength(const QByteArray& bytes, qint64* length) const
{
    if (count.size == 0)
        return false;
    // Unsigned, so the product wraps instead of overflowing: only its low
    // 16 bits count.
    quint64 product = quint64(getValue(count, bytes));
    if (width.size != 0)
        product *= quint64(getValue(width, bytes));
    *length = quint16((product * quint64(multiplier) + quint64(addend)) & 0xFFFF);
    return true;
}
