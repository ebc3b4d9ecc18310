/*
 * Turns debugger messages into bytes and back. Outgoing packets are built by payload(), which
 * writes the code and lets the caller add the fields; frame() then puts the length in front.
 * Incoming bytes gather in VornDebugFrameReader, which cuts out whole payloads for decode(), and
 * that reads the arguments through a bounds-checking FieldReader. The frame length is
 * little-endian while the payload is big-endian, so the two must not be read with the same
 * conversion.
 */
#include "vorndebugpacket.h"

#include <QDataStream>
#include <QtEndian>

namespace {

// Fixed, so that the layout does not follow the default of the Qt release the program is built
// with.
constexpr int kStreamVersion = 12;
constexpr int kLengthSize = 4;

QDataStream& writer(QDataStream& stream)
{
    stream.setVersion(kStreamVersion);
    return stream;
}

template <typename Fill>
QByteArray payload(qint32 code, Fill fill)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    writer(stream) << code;
    fill(stream);
    return bytes;
}

// Written as a count and 4 bytes per line: breakpoints 3 and 8 take 12 bytes, namely 2, 3, 8.
QList<qint32> lineList(const QList<int>& lines)
{
    QList<qint32> list;
    for (int line : lines)
        list << qint32(line);
    return list;
}

// The fields of one payload, big-endian as a version-12 data stream writes
// them. Qt's own reader reserves whatever count a list declares; this one
// checks every count and length against the bytes that remain first.
class FieldReader
{
public:
    using Refusal = VornDebugPacket::Refusal;

    // Keeps pointers into the bytes without copying them, so the array must outlive the reader
    // unchanged.
    explicit FieldReader(const QByteArray& bytes)
        : m_at(bytes.constData()), m_end(bytes.constData() + bytes.size())
    {
    }

    // A number or flag cut off by the end leaves the value as it was.
    void number(qint32* value)
    {
        if (remaining() < kNumberSize)
            return;
        *value = qFromBigEndian<qint32>(m_at);
        m_at += kNumberSize;
    }

    void flag(bool* value)
    {
        if (remaining() < 1)
            return;
        *value = *m_at != 0;
        ++m_at;
    }

    // A list that ends before its count reads as empty.
    Refusal pairs(VornWatchList* list)
    {
        if (remaining() < kNumberSize)
            return Refusal::None;
        const quint32 count = qFromBigEndian<quint32>(m_at);
        m_at += kNumberSize;
        // Multiplied in 64 bits: a count of 0x20000000 times 8 would wrap to 0 in 32 bits and
        // pass. With 20 bytes left, a count of 2 (16 bytes) passes and 3 (24 bytes) is refused,
        // which also bounds the reserve below.
        if (quint64(count) * kLeastPair > quint64(remaining()))
            return Refusal::CountPastEnd;
        list->reserve(int(count));
        for (quint32 i = 0; i < count; ++i) {
            QPair<QString, QString> pair;
            Refusal refusal = text(&pair.first);
            if (refusal == Refusal::None)
                refusal = text(&pair.second);
            // The pairs read so far stay in the list; decode() clears them.
            if (refusal != Refusal::None)
                return refusal;
            list->append(pair);
        }
        return Refusal::None;
    }

private:
    static constexpr int kNumberSize = 4;
    // Two texts, each at least its length field.
    static constexpr int kLeastPair = 2 * kNumberSize;
    static constexpr quint32 kNullText = 0xFFFFFFFFU;

    // Stays at 0 or above, because each step forward follows a check of the same size. The
    // unsigned casts of the callers rely on that.
    qint64 remaining() const { return m_end - m_at; }

    Refusal text(QString* value)
    {
        if (remaining() < kNumberSize)
            return Refusal::CountPastEnd;
        const quint32 length = qFromBigEndian<quint32>(m_at);
        m_at += kNumberSize;
        // Tested before the odd-length check, since the null marker is itself an odd number and
        // would be refused there.
        if (length == kNullText) {
            *value = QString();
            return Refusal::None;
        }
        if (length & 1)
            return Refusal::OddText;
        if (length > quint64(remaining()))
            return Refusal::CountPastEnd;
        if (length == 0) {
            // Qt's reader gives an empty text here, not a null one.
            *value = QLatin1String("");
            return Refusal::None;
        }
        // The length counts bytes: 6 bytes give 3 UTF-16 units. The uninitialized string is filled
        // completely by the conversion that follows.
        QString read(int(length / 2), Qt::Uninitialized);
        qFromBigEndian<quint16>(m_at, read.size(), read.data());
        *value = std::move(read);
        m_at += length;
        return Refusal::None;
    }

    const char* m_at;
    const char* const m_end;
};

} // namespace

// The length leaves out its own 4 bytes: a 5-byte payload gives 05 00 00 00 and 9 bytes in total.
// kMaxPayload is not applied here; it bounds what the frame reader accepts.
QByteArray VornDebugPacket::frame(const QByteArray& payload)
{
    QByteArray bytes(kLengthSize, '\0');
    qToLittleEndian<qint32>(qint32(payload.size()), bytes.data());
    return bytes + payload;
}

// A payload shorter than 4 bytes keeps code 0, which no command uses. Unknown codes are not
// refused, and bytes behind the expected argument are ignored.
VornDebugPacket::Command VornDebugPacket::decode(const QByteArray& payload)
{
    Command command;
    FieldReader reader(payload);
    reader.number(&command.code);
    switch (command.code) {
    case ToggleBreakpoint:
        reader.number(&command.line);
        break;
    case PauseOnLoad:
    case RealTimeWatchEnabled:
        reader.flag(&command.flag);
        break;
    case SetWatchVariables:
    case SetRealTimeWatch:
        command.refusal = reader.pairs(&command.watches);
        if (command.refusal != Refusal::None)
            command.watches.clear();
        break;
    default:
        break;
    }
    return command;
}

QString VornDebugPacket::refusalText(Refusal refusal)
{
    switch (refusal) {
    case Refusal::None:
        return QString();
    case Refusal::FrameLength:
        return tr("недопустимая длина пакета отладчика");
    case Refusal::CountPastEnd:
        return tr("длина или число элементов больше, чем несет пакет отладчика");
    case Refusal::OddText:
        return tr("нечетная длина строки в пакете отладчика");
    }
    return QString();
}

QByteArray VornDebugPacket::watchReply(qint32 code, const VornWatchList& watches)
{
    return payload(code, [&](QDataStream& s) { s << watches; });
}

QByteArray VornDebugPacket::breakpointList(const QList<int>& lines)
{
    return payload(SetListBreakpoints, [&](QDataStream& s) { s << lineList(lines); });
}

// The order of the fields is the format: they carry no tags, so a field added or moved here shifts
// whatever a front end reads after it.
QByteArray VornDebugPacket::positionChange(const QString& source, const QString& message, qint32 line,
                                           const QList<int>& breakpoints, const VornWatchList& watches,
                                           const VornWatchList& realTimeWatch, bool pauseOnLoad,
                                           bool realTimeWatchEnabled)
{
    return payload(PositionChange, [&](QDataStream& s) {
        s << source << message << line << lineList(breakpoints) << watches << realTimeWatch << pauseOnLoad
          << realTimeWatchEnabled;
    });
}

QByteArray VornDebugPacket::realTimeWatch(const VornWatchList& watches, const VornWatchList& realTimeWatch)
{
    return payload(RealTimeWatch, [&](QDataStream& s) { s << watches << realTimeWatch; });
}

// Takes one frame per call, so callers repeat it until it returns false. An unfinished frame stays
// buffered: a header announcing 4 bytes needs 8 in total, and with 6 nothing is consumed. A length
// of 0 gives an empty payload and true.
bool VornDebugFrameReader::next(QByteArray* payload)
{
    if (m_spoiled || m_buffer.size() < kLengthSize)
        return false;
    const qint32 length = qFromLittleEndian<qint32>(m_buffer.constData());
    // Checked before the sum below, which therefore cannot overflow.
    if (length < 0 || length > kMaxPayload) {
        // Stays set: after a bad length nothing in the stream shows where the next frame begins.
        m_spoiled = true;
        m_buffer.clear();
        return false;
    }
    if (m_buffer.size() < kLengthSize + length)
        return false;
    *payload = m_buffer.mid(kLengthSize, length);
    m_buffer.remove(0, kLengthSize + length);
    return true;
}
