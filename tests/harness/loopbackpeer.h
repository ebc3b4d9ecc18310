#ifndef LOOPBACKPEER_H
#define LOOPBACKPEER_H

#include <QList>
#include <QPointer>
#include <QThread>
#include <QtNetwork/QSslKey>
#include <QtNetwork/QSslSocket>
#include <QtNetwork/QTcpServer>

#include "vornframing.h"

// The far end of a script's TCP client over loopback. It runs in a thread
// of its own, so it goes on sending while a script's reader blocks the
// test's thread. Plain or TLS (with a key and certificate file), it keeps
// what each accepted client sends, writes a greeting at once when given
// one, writes what the test asks, and with a framing set answers every
// whole frame with the same value framed by it. Set greeting and echo
// before start.
class LoopbackPeer
{
public:
    LoopbackPeer();
    ~LoopbackPeer();

    bool start(const QString& keyFile = QString(), const QString& certificateFile = QString(),
               const QHostAddress& address = QHostAddress(QHostAddress::LocalHost), quint16 port = 0);
    bool isListening() const { return m_port != 0; }
    quint16 serverPort() const { return m_port; }

    int clients() const;
    QByteArray received(int index = 0) const;
    QAbstractSocket::SocketState state(int index = 0) const;
    void send(const QByteArray& bytes, int index = 0);
    // The pieces one after the other, gapMs apart, from the peer's thread.
    void sendSpaced(const QList<QByteArray>& pieces, int gapMs, int index = 0);

    QByteArray greeting;
    VornFraming* echo = nullptr;

private:
    class Server;

    QThread m_thread;
    Server* m_server;
    quint16 m_port = 0;
};

#endif
