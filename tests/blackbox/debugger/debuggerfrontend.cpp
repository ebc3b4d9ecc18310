/*
 * Drives one blocking TCP connection to a debug port and turns its byte stream back into packets.
 * Outgoing payloads get a 4-byte length in front. Incoming bytes gather in m_buffer, where
 * expect() cuts whole frames off the front and leaves the bytes after the returned packet for its
 * next call.
 */
#include "debuggerfrontend.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QtEndian>
#include <QtTest>

bool DebuggerFrontEnd::connectTo(const QString& host, quint16 port)
{
    // Bytes left over from an earlier connection would be taken for the first frame length of this
    // one.
    m_buffer.clear();
    socket.connectToHost(host, port);
    return socket.waitForConnected(kWaitMs);
}

bool DebuggerFrontEnd::connectServed(const QString& host, quint16 port, const std::function<bool()>& served)
{
    const QDeadlineTimer deadline(kWaitMs);
    while (!deadline.hasExpired()) {
        if (!connectTo(host, port))
            return false;
        if (served())
            return true;
        // The deadline is checked only between tries, so a slow served() can run past it.
        socket.abort();
        QTest::qWait(10);
    }
    return false;
}

bool DebuggerFrontEnd::connectAccepted(const QString& host, quint16 port)
{
    return connectServed(host, port, [this] { return !expect(13).isEmpty(); });
}

QByteArray DebuggerFrontEnd::frame(const QByteArray& payload)
{
    QByteArray head(4, '\0');
    qToLittleEndian(qint32(payload.size()), head.data());
    return head + payload;
}

void DebuggerFrontEnd::sendRaw(qint32 length, const QByteArray& payload)
{
    QByteArray head(4, '\0');
    qToLittleEndian(length, head.data());
    socket.write(head + payload);
    socket.flush();
}

void DebuggerFrontEnd::sendWatches(const Watches& watches)
{
    send(2, [&watches](QDataStream& s) { s << watches; });
}

QByteArray DebuggerFrontEnd::expect(qint32 code)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kWaitMs) {
        while (m_buffer.size() >= 4) {
            const qint32 length = qFromLittleEndian<qint32>(m_buffer.constData());
            // A length of 8 needs 12 bytes here; with fewer, the partial frame stays until more
            // arrives.
            if (m_buffer.size() < 4 + length)
                break;
            const QByteArray payload = m_buffer.mid(4, length);
            m_buffer.remove(0, 4 + length);
            // The frame has already left the buffer, so a packet with another code is lost to
            // later calls: expect codes in their order of arrival.
            if (codeOf(payload) == code)
                return payload;
        }
        if (socket.state() != QAbstractSocket::ConnectedState && !socket.bytesAvailable())
            return QByteArray();
        socket.waitForReadyRead(100);
        m_buffer += socket.readAll();
    }
    return QByteArray();
}

bool DebuggerFrontEnd::waitClosed()
{
    QElapsedTimer clock;
    clock.start();
    while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < kWaitMs) {
        socket.waitForReadyRead(100);
        socket.readAll();
    }
    return socket.state() != QAbstractSocket::ConnectedState;
}

qint32 DebuggerFrontEnd::codeOf(const QByteArray& payload)
{
    QDataStream stream(payload);
    stream.setVersion(12);
    qint32 code = 0;
    stream >> code;
    return code;
}

DebuggerFrontEnd::Watches DebuggerFrontEnd::readWatches(const QByteArray& payload)
{
    QDataStream stream(payload);
    stream.setVersion(12);
    qint32 code = 0;
    Watches watches;
    // An empty payload, as expect() returns on a timeout, gives an empty list.
    stream >> code >> watches;
    return watches;
}
