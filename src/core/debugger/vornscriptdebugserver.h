#ifndef VORNSCRIPTDEBUGSERVER_H
#define VORNSCRIPTDEBUGSERVER_H

#include <QAtomicInt>
#include <QTcpServer>

#include "vorndebugpeerpolicy.h"

class VornDebugController;

// The debug port of a post: takes one front end at a time, if the policy
// lets it in, and hands its socket to the controller's link thread; a
// second one is closed at once.
class VornScriptDebugServer : public QTcpServer
{
public:
    VornScriptDebugServer(VornDebugController* controller, const VornDebugPeerPolicy& policy);
    ~VornScriptDebugServer() override;

    bool isConnected() const { return m_connected.loadAcquire() != 0; }
    void setConnected(bool connected) { m_connected.storeRelease(connected ? 1 : 0); }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void refuse(qintptr descriptor);

    VornDebugController* m_controller;
    VornDebugPeerPolicy m_policy;
    QAtomicInt m_connected;
};

#endif
