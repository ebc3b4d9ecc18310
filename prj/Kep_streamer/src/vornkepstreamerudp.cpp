/*
 * Feeds datagrams from two local ports to the parser. Each port has its own socket and receiver,
 * so the bytes of one do not mix with the other's. The constructor opens nothing: reading starts
 * once bind() is called, and trace and bindAddress must be set before that.
 */
#include "vornkepstreamerudp.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

#include "vornkepreceiver.h"
#include "vornlog.h"
#include "websocketserver.h"

VornKepStreamerUdp::VornKepStreamerUdp(QObject* parent, int firstPort, int secondPort, WebSocketServer* wsServer)
    : QObject(parent)
    , ports{quint16(firstPort), quint16(secondPort)}
    , m_wsServer(wsServer)
{
    setObjectName(QStringLiteral("kep_udp"));
    for (int i = 0; i < 2; ++i) {
        m_sockets[i] = new QUdpSocket(this);
        m_receivers[i] = new VornKepReceiver(wsServer, this);
        connect(m_sockets[i], &QUdpSocket::readyRead, this, [this, i] { readDatagrams(i); });
    }
}

VornKepStreamerUdp::~VornKepStreamerUdp() = default;

// Tries the second port even if the first fails; true means both are open. After false, one of
// them may still be receiving.
bool VornKepStreamerUdp::bind()
{
    bool all = true;
    for (int i = 0; i < 2; ++i) {
        const bool bound = m_sockets[i]->bind(bindAddress, ports[i]);
        all = all && bound;
        if (trace)
            VLOG(tr("попытка открыть локальный порт %1:%2 - %3")
                     .arg(bindAddress.toString())
                     .arg(ports[i])
                     .arg(bound ? tr("успешно") : tr("с ошибкой")),
                 bound ? 1 : -1);
    }
    return all;
}

void VornKepStreamerUdp::readDatagrams(int index)
{
    QUdpSocket* socket = m_sockets[index];
    // Drains the socket, because Qt does not signal readyRead again while an earlier datagram is
    // left unread.
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        m_receivers[index]->receive(datagram.data().constData(), datagram.data().size());
    }
}
