#ifndef VORNTCPLINK_H
#define VORNTCPLINK_H

#include <QAtomicInt>
#include <QPointer>
#include <QtNetwork/QSslSocket>

// What a TCP socket object shares with its reader: the socket, made and
// dropped by the object, and the close request, which any thread may set
// to end the waits of both at their next step. The object holds it and
// passes it to the reader.
struct VornTcpLink
{
    QPointer<QSslSocket> socket;
    QAtomicInt closing = 0;

    bool closingAsked() const { return closing.loadAcquire() == 1; }
    // Up, and no close asked for.
    bool connected() const
    {
        return socket && !closingAsked() && socket->state() == QAbstractSocket::ConnectedState;
    }
};

#endif
