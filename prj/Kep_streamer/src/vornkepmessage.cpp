#include "vornkepmessage.h"

#include <QDataStream>

#include "vornkepframe.h"

namespace {

constexpr int lengthFieldSize = 2;
// A record's fields before its samples take 62 bytes at most (kind 1, its
// floats written as doubles).
constexpr int recordFieldsBound = 64;
constexpr int kind1SampleSize = 4;
constexpr int kind2SampleSize = 8;

template <typename T>
T field(const char* frame, int offset)
{
    return VornKepFrame::read<T>(frame + offset);
}

bool holdsWhole(const char* data, qint64 size, int pos, quint8 kind)
{
    return VornKepFrame::completeAt(data, size, pos) && VornKepFrame::kind(data + pos) == kind;
}

// The whole message's room, taken at once: growing it field by field
// would copy it over and over.
int recordBound(const char* frame, int sampleSize)
{
    return recordFieldsBound + sampleSize * VornKepFrame::count(frame);
}

void openStream(QDataStream& out)
{
    out.setVersion(QDataStream::Qt_4_8);
    out.setByteOrder(QDataStream::LittleEndian);
    out.setFloatingPointPrecision(QDataStream::DoublePrecision);
    out << quint16(0);
}

// The length field is 16 bits wide: a longer message says 65535, and the
// reader takes the WebSocket message's own length.
// Written in place: a copy of the message to write it in would be a copy of
// all its samples.
void writeLength(QByteArray& message)
{
    const quint16 size = quint16(qMin(message.size(), 0xFFFF));
    message[0] = char(size & 0xFF);
    message[1] = char(size >> 8);
}

// The device's samples are little-endian 16-bit (kind 1) and 32-bit (kind 2)
// values, as the stream writes them: they go over unchanged.
void writeSamples(QDataStream& out, const char* frame, int sampleSize)
{
    out.writeRawData(frame + VornKepFrame::headerSize, sampleSize * VornKepFrame::count(frame));
}

void writeKind1(QDataStream& out, const char* frame)
{
    const quint8 nibbles = field<quint8>(frame, 22);
    out << quint8(5) << quint8(3) << quint8(2) << quint8(6) << field<qint16>(frame, 5) << field<qint8>(frame, 7)
        << field<quint32>(frame, 8) << field<quint32>(frame, 12) << field<qint8>(frame, 16)
        << field<quint16>(frame, 17) << field<qint16>(frame, 20) << quint8(nibbles & 0x0F) << quint8(nibbles >> 4)
        << field<quint64>(frame, 24) << field<quint64>(frame, 32) << field<qint32>(frame, 40)
        << field<float>(frame, 44) << field<float>(frame, 48) << field<qint32>(frame, 52);
    writeSamples(out, frame, kind1SampleSize);
}

void writeKind2(QDataStream& out, const char* frame)
{
    const quint8 flags = field<quint8>(frame, 16);
    out << quint8(5) << quint8(4) << quint8(2) << quint8(5) << field<qint16>(frame, 5) << field<quint32>(frame, 8)
        << field<quint32>(frame, 12);
    for (int bit = 0; bit < 4; ++bit)
        out << quint8((flags >> bit) & 1);
    out << field<quint16>(frame, 17) << field<quint64>(frame, 20) << field<quint64>(frame, 28)
        << field<qint32>(frame, 36) << field<float>(frame, 40) << field<qint16>(frame, 44)
        << field<qint16>(frame, 46) << field<qint32>(frame, 52);
    writeSamples(out, frame, kind2SampleSize);
}

} // namespace

QByteArray VornKepMessage::frame(const char* data, qint64 size, int pos)
{
    if (!holdsWhole(data, size, pos, 2))
        return QByteArray();
    QByteArray message;
    message.reserve(lengthFieldSize + recordBound(data + pos, kind2SampleSize));
    QDataStream out(&message, QIODevice::WriteOnly);
    openStream(out);
    writeKind2(out, data + pos);
    writeLength(message);
    return message;
}

QByteArray VornKepMessage::table(const char* data, qint64 size, const QMap<qint8, int>& frames)
{
    int room = lengthFieldSize;
    for (const int pos : frames) {
        if (holdsWhole(data, size, pos, 1))
            room += recordBound(data + pos, kind1SampleSize);
    }
    QByteArray message;
    message.reserve(room);
    QDataStream out(&message, QIODevice::WriteOnly);
    openStream(out);
    for (const int pos : frames) {
        if (holdsWhole(data, size, pos, 1))
            writeKind1(out, data + pos);
    }
    if (message.size() == lengthFieldSize)
        return QByteArray();
    writeLength(message);
    return message;
}
