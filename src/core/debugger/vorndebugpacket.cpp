#include "vorndebugpacket.h"

#include <QDataStream>
#include <QtEndian>

namespace {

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

QList<qint32> lineList(const QList<int>& lines)
{
    QList<qint32> list;
    for (int line : lines)
        list << qint32(line);
    return list;
}

} // namespace

QByteArray VornDebugPacket::frame(const QByteArray& payload)
{
    QByteArray bytes(kLengthSize, '\0');
    qToLittleEndian<qint32>(qint32(payload.size()), bytes.data());
    return bytes + payload;
}

VornDebugPacket::Command VornDebugPacket::decode(const QByteArray& payload)
{
    Command command;
    QDataStream stream(payload);
    stream.setVersion(kStreamVersion);
    stream >> command.code;
    if (stream.status() != QDataStream::Ok)
        command.code = 0;
    switch (command.code) {
    case ToggleBreakpoint:
        stream >> command.line;
        break;
    case PauseOnLoad:
    case RealTimeWatchEnabled:
        stream >> command.flag;
        break;
    case SetWatchVariables:
    case SetRealTimeWatch:
        stream >> command.watches;
        break;
    default:
        break;
    }
    if (stream.status() != QDataStream::Ok) {
        command.line = 0;
        command.flag = false;
        command.watches.clear();
    }
    return command;
}

QByteArray VornDebugPacket::watchReply(qint32 code, const VornWatchList& watches)
{
    return payload(code, [&](QDataStream& s) { s << watches; });
}

QByteArray VornDebugPacket::breakpointList(const QList<int>& lines)
{
    return payload(SetListBreakpoints, [&](QDataStream& s) { s << lineList(lines); });
}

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

bool VornDebugFrameReader::next(QByteArray* payload)
{
    if (m_spoiled || m_buffer.size() < kLengthSize)
        return false;
    const qint32 length = qFromLittleEndian<qint32>(m_buffer.constData());
    if (length < 0 || length > kMaxPayload) {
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
