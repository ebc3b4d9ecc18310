#ifndef VORNKEPCLIENTLISTENER_H
#define VORNKEPCLIENTLISTENER_H

#include <QTcpServer>

// The WebSocket server's listening socket: every accepted descriptor goes to
// the server, which puts a checking socket of its own under it before the
// library reads a byte.
class VornKepClientListener : public QTcpServer
{
    Q_OBJECT
public:
    using QTcpServer::QTcpServer;

signals:
    void accepted(qintptr descriptor);

protected:
    void incomingConnection(qintptr descriptor) override { emit accepted(descriptor); }
};

#endif
