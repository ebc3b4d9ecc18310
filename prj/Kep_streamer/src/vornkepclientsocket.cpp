#include "vornkepclientsocket.h"

#include <QTimer>

#include <cstring>

#include "vornkepmaskcheck.h"

namespace {

constexpr int pullChunk = 65536;
// The longest the library gets to read the frames before a refused one.
constexpr int refusalGraceMs = 1000;

} // namespace

VornKepClientSocket::VornKepClientSocket(QObject* parent)
    : QTcpSocket(parent)
{
    // Qt reads what arrives into its buffer and then tells readyRead; as the
    // first reader, the check takes those bytes before the library looks.
    connect(this, &QIODevice::readyRead, this, &VornKepClientSocket::pull);
}

// Frames sent with the handshake are in Qt's buffer already.
void VornKepClientSocket::startChecking()
{
    m_stage = Stage::Frames;
    pull();
    if (m_passEnd > m_readAt)
        QMetaObject::invokeMethod(this, &QIODevice::readyRead, Qt::QueuedConnection);
}

qint64 VornKepClientSocket::bytesAvailable() const
{
    if (m_stage == Stage::Handshake)
        return QTcpSocket::bytesAvailable();
    return qint64(m_passEnd - m_readAt) + QIODevice::bytesAvailable();
}

// A closed socket has nothing left to read: the library reads while bytes
// are available.
void VornKepClientSocket::close()
{
    m_in.clear();
    m_readAt = m_passEnd = 0;
    QTcpSocket::close();
}

// Once Qt's buffer is empty, the library reads here.
qint64 VornKepClientSocket::readData(char* data, qint64 maxSize)
{
    if (m_stage == Stage::Handshake || m_pulling)
        return QTcpSocket::readData(data, maxSize);
    const int count = int(qMin<qint64>(maxSize, m_passEnd - m_readAt));
    std::memcpy(data, m_in.constData() + m_readAt, size_t(count));
    m_readAt += count;
    if (m_readAt == m_passEnd && m_stage == Stage::Frames) {
        m_in.remove(0, m_readAt);
        m_passEnd = 0;
        m_readAt = 0;
    }
    refuseOnceRead();
    if (count == 0 && state() != QAbstractSocket::ConnectedState)
        return -1;
    return count;
}

// Qt's buffer is emptied into the socket's own; what follows an unmasked
// frame is read and dropped.
void VornKepClientSocket::pull()
{
    if (m_stage == Stage::Handshake)
        return;
    m_pulling = true;
    char chunk[pullChunk];
    for (;;) {
        const qint64 got = QIODevice::read(chunk, pullChunk);
        if (got <= 0)
            break;
        admit(chunk, got);
    }
    m_pulling = false;
}

void VornKepClientSocket::admit(const char* data, qint64 size)
{
    if (m_stage != Stage::Frames)
        return;
    m_in.append(data, int(size));
    const VornKepMaskCheck::Step step =
        VornKepMaskCheck::check(m_in.constData() + m_passEnd, m_in.size() - m_passEnd, m_payloadLeft);
    m_passEnd += int(step.passable);
    m_payloadLeft = step.payloadLeft;
    if (!step.unmasked)
        return;
    m_stage = Stage::Refused;
    m_in.truncate(m_passEnd);
    QTimer::singleShot(refusalGraceMs, this, [this] {
        m_readAt = m_passEnd;
        refuseOnceRead();
    });
    refuseOnceRead();
}

void VornKepClientSocket::refuseOnceRead()
{
    if (m_stage != Stage::Refused || m_refusalTold || m_readAt < m_passEnd)
        return;
    m_refusalTold = true;
    QMetaObject::invokeMethod(this, &VornKepClientSocket::unmaskedFrame, Qt::QueuedConnection);
}
