#include "rawwebsocketpeer.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QtNetwork/QHostAddress>

namespace {

constexpr int kWaitMs = 10000;
const char kMaskKey[4] = {0x11, 0x22, 0x33, 0x44};

} // namespace

bool RawWebSocketPeer::open(quint16 port, bool reads)
{
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    if (!m_socket.waitForConnected(kWaitMs))
        return false;
    m_socket.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                   "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    // The server may live in this thread: wait with its events running.
    const QDeadlineTimer deadline(kWaitMs);
    while (!m_in.contains("\r\n\r\n") && !deadline.hasExpired()
           && m_socket.state() == QAbstractSocket::ConnectedState) {
        QEventLoop loop;
        QObject::connect(&m_socket, &QIODevice::readyRead, &loop, &QEventLoop::quit);
        QObject::connect(&m_socket, &QAbstractSocket::disconnected, &loop, &QEventLoop::quit);
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
        m_in += m_socket.readAll();
    }
    const int end = m_in.indexOf("\r\n\r\n");
    if (end < 0 || !m_in.startsWith("HTTP/1.1 101"))
        return false;
    m_in.remove(0, end + 4);
    if (!reads)
        m_socket.setReadBufferSize(4096);
    return true;
}

void RawWebSocketPeer::send(const QByteArray& bytes)
{
    m_socket.write(bytes);
    m_socket.flush();
}

QByteArray RawWebSocketPeer::header(int opcode, quint64 length, bool mask, bool fin)
{
    QByteArray bytes;
    bytes.append(char((fin ? 0x80 : 0) | opcode));
    const char maskBit = mask ? char(0x80) : char(0);
    if (length < 126) {
        bytes.append(char(maskBit | char(length)));
    } else if (length < 65536) {
        bytes.append(char(maskBit | 126));
        bytes.append(char(length >> 8)).append(char(length & 0xFF));
    } else {
        bytes.append(char(maskBit | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            bytes.append(char((length >> shift) & 0xFF));
    }
    if (mask)
        bytes.append(kMaskKey, 4);
    return bytes;
}

QByteArray RawWebSocketPeer::frame(int opcode, const QByteArray& payload, bool mask, bool fin)
{
    QByteArray body = payload;
    if (mask) {
        for (int i = 0; i < body.size(); ++i)
            body[i] = char(body.at(i) ^ kMaskKey[i % 4]);
    }
    return header(opcode, quint64(payload.size()), mask, fin) + body;
}

int RawWebSocketPeer::closeCode()
{
    m_in += m_socket.readAll();
    int at = 0;
    while (m_in.size() - at >= 2) {
        const int opcode = m_in.at(at) & 0x0F;
        quint64 length = quint8(m_in.at(at + 1)) & 0x7F;
        int head = 2;
        if (length >= 126) {
            const int extra = length == 126 ? 2 : 8;
            if (m_in.size() - at < 2 + extra)
                return -1;
            length = 0;
            for (int i = 0; i < extra; ++i)
                length = (length << 8) | quint8(m_in.at(at + 2 + i));
            head += extra;
        }
        if (quint64(m_in.size() - at - head) < length)
            return -1;
        if (opcode == 0x8 && length >= 2)
            return (quint8(m_in.at(at + head)) << 8) | quint8(m_in.at(at + head + 1));
        at += head + int(length);
    }
    return -1;
}
