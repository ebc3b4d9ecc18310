/*
 * Admits one debugger front end at a time. incomingConnection checks the connected flag before it
 * asks the policy, and each descriptor ends either in refuse or in the controller's startLink. The
 * flag is atomic and is set here; until setConnected(false) is called, further front ends are
 * turned away.
 */
#include "vornscriptdebugserver.h"

#include <QNetworkProxy>
#include <QTcpSocket>

#include "vorndebugcontroller.h"
#include "vornlog.h"
#include "vornpeerowner.h"

VornScriptDebugServer::VornScriptDebugServer(VornDebugController* controller, const VornDebugPeerPolicy& policy)
    : QTcpServer(controller)
    , m_controller(controller)
    , m_policy(policy)
{
    setProxy(QNetworkProxy::NoProxy);
}

VornScriptDebugServer::~VornScriptDebugServer()
{
    VLOG_FROM(this, __FILE__, __FUNCTION__, QStringLiteral("деструктор - ок"), LogInfo);
}

void VornScriptDebugServer::refuse(qintptr descriptor)
{
    // Wrapping the descriptor gives it an owner that closes it; merely returning from
    // incomingConnection would leave it open.
    auto* socket = new QTcpSocket(this);
    socket->setProxy(QNetworkProxy::NoProxy);
    socket->setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite);
    // Connected before close(), which can emit disconnected at once when nothing is waiting to be
    // written.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->close();
}

// The owner is looked up while the peer is still connected: a socket that
// is closed or reset no longer shows whose it was, and is refused.
void VornScriptDebugServer::incomingConnection(qintptr descriptor)
{
    if (isConnected()) {
        refuse(descriptor);
        return;
    }
    VornPeerOwner::Endpoint peer;
    const VornPeerOwner owner = VornPeerOwner::ofAccepted(descriptor, &peer);
    const VornDebugPeerPolicy::Decision decision =
        m_policy.decide(peer.address, VornDebugPeerPolicy::isLocal(peer.address), owner);
    if (!decision.accepted()) {
        VLOG_FROM(this, __FILE__, __FUNCTION__, VornDebugPeerPolicy::refusalText(decision, peer.address), LogFailure);
        refuse(descriptor);
        return;
    }
    // Set before the link starts, so a connection that comes in meanwhile is already refused.
    setConnected(true);
    m_controller->startLink(descriptor);
}
