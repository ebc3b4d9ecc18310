#include "vornscriptdebugserver.h"

#include <QNetworkProxy>
#include <QTcpSocket>

#include "vorndebugcontroller.h"
#include "vornlog.h"
#include "vornsocketpeer.h"

VornScriptDebugServer::VornScriptDebugServer(VornDebugController* controller)
    : QTcpServer(controller)
    , m_controller(controller)
{
    setProxy(QNetworkProxy::NoProxy);
}

VornScriptDebugServer::~VornScriptDebugServer()
{
    VLOG_FROM(this, __FILE__, __FUNCTION__, QStringLiteral("деструктор - ок"), 2);
}

bool VornScriptDebugServer::peerAllowed(const QHostAddress& peer, const QHostAddress& listenAddress)
{
    bool isV4 = false;
    const QHostAddress v4(peer.toIPv4Address(&isV4));
    if (peer.isLoopback() || (isV4 && v4.isLoopback()))
        return true;
    return !listenAddress.isLoopback();
}

void VornScriptDebugServer::refuse(qintptr descriptor)
{
    auto* socket = new QTcpSocket(this);
    socket->setProxy(QNetworkProxy::NoProxy);
    socket->setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->close();
}

void VornScriptDebugServer::incomingConnection(qintptr descriptor)
{
    const QHostAddress peer = VornSocketPeer::addressOf(descriptor);
    if (isConnected() || !peerAllowed(peer, serverAddress())) {
        if (!isConnected())
            VLOG_FROM(this, __FILE__, __FUNCTION__, tr("отказ в соединении с отладчиком: %1").arg(peer.toString()), 0);
        refuse(descriptor);
        return;
    }
    setConnected(true);
    m_controller->startLink(descriptor);
}
