#include "vornwebsocketwire.h"

#include <QTimer>

#include <cstring>
#include <unistd.h>

#include "vornwebsocketlinger.h"

namespace {

constexpr int kDrainChunk = 65536;
// Bytes already read are dropped from the front once they are this many
// and more than half the buffer.
constexpr int kCompactAt = 1 << 20;
// The longest the library is given to read the frames before a refused one.
constexpr int kRefusalGraceMs = 1000;

} // namespace

VORNWebSocketWire::VORNWebSocketWire(std::shared_ptr<VornWebSocketIntake> intake, QObject* lingerOwner)
    : m_intake(std::move(intake))
    , m_lingerOwner(lingerOwner)
{
    // First among the readers of readyRead, so that new bytes are in the
    // wire's buffer before the library looks.
    connect(this, &QIODevice::readyRead, this, &VORNWebSocketWire::drain);
    connect(this, &QAbstractSocket::disconnected, this, &VORNWebSocketWire::linger);
}

VORNWebSocketWire::~VORNWebSocketWire()
{
    releaseIntake();
    linger();
}

bool VORNWebSocketWire::take(qintptr descriptor)
{
    // Unbuffered, so that the device layer never reads ahead of the library
    // into a buffer of its own: the wire's buffer is the only one.
    if (!setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite | QIODevice::Unbuffered))
        return false;
    m_lingerDescriptor = ::dup(int(descriptor));
    return true;
}

void VORNWebSocketWire::linger()
{
    releaseIntake();
    if (m_lingerDescriptor < 0)
        return;
    new VORNWebSocketLinger(m_lingerDescriptor, m_lingerOwner.data());
    m_lingerDescriptor = -1;
}

void VORNWebSocketWire::startScan()
{
    m_scanning = true;
    drain();
}

// A closed wire has nothing left to read: the library reads while bytes
// are available.
void VORNWebSocketWire::close()
{
    m_in.clear();
    m_readAt = m_visibleEnd = 0;
    QSslSocket::close();
}

qint64 VORNWebSocketWire::bytesAvailable() const
{
    if (!m_scanning || !isOpen())
        return QSslSocket::bytesAvailable();
    return qint64(m_visibleEnd - m_readAt) + QIODevice::bytesAvailable();
}

qint64 VORNWebSocketWire::readData(char* data, qint64 maxSize)
{
    if (!m_scanning || m_draining)
        return QSslSocket::readData(data, maxSize);
    const int count = int(qMin<qint64>(maxSize, m_visibleEnd - m_readAt));
    std::memcpy(data, m_in.constData() + m_readAt, size_t(count));
    m_readAt += count;
    if (m_readAt == m_in.size() && m_visibleEnd == m_in.size()) {
        m_in.clear();
        m_readAt = m_visibleEnd = 0;
    }
    tellRefusalOnceRead();
    if (count == 0 && state() != QAbstractSocket::ConnectedState)
        return -1;
    return count;
}

// The socket's own buffer is emptied into the wire's; each chunk is scanned
// where it lands. What a refused client sends after is read and dropped.
void VORNWebSocketWire::drain()
{
    if (!m_scanning)
        return;
    m_draining = true;
    if (m_released || m_scan.unmasked())
        readAway();
    else
        takeIncoming();
    m_draining = false;
    countIntake();
    emit received();
}

void VORNWebSocketWire::readAway()
{
    char sink[kDrainChunk];
    while (QIODevice::read(sink, kDrainChunk) > 0) {
    }
}

void VORNWebSocketWire::takeIncoming()
{
    if (m_readAt >= kCompactAt && m_readAt * 2 > m_in.size()) {
        m_in.remove(0, m_readAt);
        m_visibleEnd -= m_readAt;
        m_readAt = 0;
    }
    for (;;) {
        const int start = m_in.size();
        m_in.resize(start + kDrainChunk);
        const qint64 got = QIODevice::read(m_in.data() + start, kDrainChunk);
        m_in.resize(start + int(qMax<qint64>(got, 0)));
        if (got <= 0)
            break;
        m_visibleEnd += int(m_scan.feed(m_in.constData() + start, got));
        if (m_scan.unmasked()) {
            m_refusalPending = true;
            QTimer::singleShot(kRefusalGraceMs, this, &VORNWebSocketWire::tellRefusal);
            tellRefusalOnceRead();
            return;
        }
        // A short read emptied the socket's buffer: one more would only
        // grow the wire's buffer by a chunk again, copying what it holds.
        if (got < kDrainChunk)
            return;
    }
}

// The frames before a refused one are the client's: the library reads them
// before the refusal closes the connection.
void VORNWebSocketWire::tellRefusalOnceRead()
{
    if (m_refusalPending && m_readAt == m_visibleEnd && QIODevice::bytesAvailable() == 0)
        QTimer::singleShot(0, this, &VORNWebSocketWire::tellRefusal);
}

void VORNWebSocketWire::tellRefusal()
{
    if (!m_refusalPending)
        return;
    m_refusalPending = false;
    emit unmaskedFrame();
}

void VORNWebSocketWire::releaseIntake()
{
    m_released = true;
    countIntake();
}

void VORNWebSocketWire::countIntake()
{
    const quint64 now = m_released ? 0 : m_scan.messageBytes();
    m_intake->receivingBytes = m_intake->receivingBytes - m_counted + now;
    m_counted = now;
}
