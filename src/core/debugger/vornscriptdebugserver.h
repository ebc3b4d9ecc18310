#ifndef VORNSCRIPTDEBUGSERVER_H
#define VORNSCRIPTDEBUGSERVER_H

#include <QAtomicInt>
#include <QHostAddress>
#include <QTcpServer>

class VornDebugController;

// The debug port of a post: takes one front end at a time and hands its
// socket to the controller's link thread; a second one is closed at once.
// Peers off this machine are taken only when the listener was widened to
// an address that is not a loopback one.
class VornScriptDebugServer : public QTcpServer
{
public:
    explicit VornScriptDebugServer(VornDebugController* controller);
    ~VornScriptDebugServer() override;

    static bool peerAllowed(const QHostAddress& peer, const QHostAddress& listenAddress);

    bool isConnected() const { return m_connected.loadAcquire() != 0; }
    void setConnected(bool connected) { m_connected.storeRelease(connected ? 1 : 0); }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void refuse(qintptr descriptor);

    VornDebugController* m_controller;
    QAtomicInt m_connected;
};

#endif
