#ifndef VORNWEBSOCKETLISTENER_H
#define VORNWEBSOCKETLISTENER_H

#include <QtNetwork/QTcpServer>

// The listening socket of a WebSocket server: it hands every accepted
// descriptor to the server, which wraps it in a wire of its own before the
// library sees a byte.
class VORNWebSocketListener : public QTcpServer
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
