#ifndef RAWWEBSOCKETPEER_H
#define RAWWEBSOCKETPEER_H

#include <QByteArray>
#include <QtNetwork/QTcpSocket>

// A WebSocket client over a plain TCP socket that writes frames as a test
// wants them: unmasked, cut short, in any pieces, or never reading what
// comes back. It reads the close frame the server answers with.
class RawWebSocketPeer
{
public:
    // Connects and completes the handshake; a peer that will not read keeps
    // only a few bytes of what the server sends in its own buffer.
    bool open(quint16 port, bool reads = true);
    void send(const QByteArray& bytes);

    static QByteArray header(int opcode, quint64 length, bool mask = true, bool fin = true);
    static QByteArray frame(int opcode, const QByteArray& payload, bool mask = true, bool fin = true);

    // The code of the server's close frame; -1 while none has come.
    int closeCode();
    bool isClosed() const { return m_socket.state() == QAbstractSocket::UnconnectedState; }
    QTcpSocket& socket() { return m_socket; }

private:
    QTcpSocket m_socket;
    QByteArray m_in;
};

#endif
