#include "vornforwardedpair.h"

#include <QNetworkProxy>
#include <QTcpSocket>

#include "vornhttpaddress.h"
#include "vornlog.h"

namespace {

// What the relay copies at once, through one buffer on the stack.
constexpr qint64 kChunk = 8192;
// What a socket takes from the system ahead of the relay: past it the
// system's buffer fills and the TCP window closes on the sender.
constexpr qint64 kReadAhead = 64 * 1024;
// The level of the forwarding lines: shown above 5.
constexpr int kLogLevel = 6;

} // namespace

VornForwardedPair::VornForwardedPair(QTcpSocket* client, const QString& peer, const QString& host, quint16 port,
                                     QObject* parent)
    : QObject(parent), m_client(client), m_destination(new QTcpSocket(this)), m_peer(peer), m_host(host), m_port(port)
{
    m_client->setParent(this);
    m_destination->setProxy(QNetworkProxy::NoProxy);
    for (QTcpSocket* side : {m_client, m_destination}) {
        side->setReadBufferSize(kReadAhead);
        connect(side, &QTcpSocket::readyRead, this, [this, side] { relay(side, partner(side)); });
        // Room towards this side: the other one is read again.
        connect(side, &QTcpSocket::bytesWritten, this, [this, side] { relay(partner(side), side); });
        connect(side, &QTcpSocket::disconnected, this, [this, side] { sideClosed(side); });
    }
    connect(m_destination, &QTcpSocket::connected, this, &VornForwardedPair::connected);
    connect(m_destination, &QTcpSocket::errorOccurred, this, [this] {
        if (m_state == State::Connecting)
            connectFailed();
    });
    m_connectLimit.setSingleShot(true);
    connect(&m_connectLimit, &QTimer::timeout, this, &VornForwardedPair::connectFailed);
    m_connectLimit.start(kConnectMs);
    m_destination->connectToHost(m_host, m_port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

QTcpSocket* VornForwardedPair::partner(const QTcpSocket* side) const
{
    return side == m_client ? m_destination : m_client;
}

void VornForwardedPair::log(const char* function, const QString& text) const
{
    VLOG_FROM(parent(), "src/core/vornserver_http", function, text, kLogLevel);
}

void VornForwardedPair::connected()
{
    if (m_state != State::Connecting)
        return;
    m_connectLimit.stop();
    m_state = State::Relaying;
    // What the client sent while the destination was connecting.
    relay(m_client, m_destination);
}

void VornForwardedPair::connectFailed()
{
    if (m_state != State::Connecting)
        return;
    log("connectFailed", QStringLiteral("Переадресация: %1 > %2:%3: Err").arg(m_peer, m_host).arg(m_port));
    m_destination->abort();
    m_client->abort();
    end();
}

// Up to the bound of the queue towards `to`; the rest waits in `from`'s
// buffer and in the system's until `to` has taken some.
void VornForwardedPair::relay(QTcpSocket* from, QTcpSocket* to)
{
    if (m_state != State::Relaying && m_state != State::Closing)
        return;
    char buffer[kChunk];
    while (to->state() == QAbstractSocket::ConnectedState && to->bytesToWrite() < kQueueBound) {
        const qint64 got = from->read(buffer, kChunk);
        if (got <= 0)
            break;
        to->write(buffer, got);
    }
    if (m_state == State::Closing)
        finishIfDrained();
}

void VornForwardedPair::sideClosed(QTcpSocket* side)
{
    if (m_state == State::Connecting) {
        m_destination->abort();
        end();
        return;
    }
    if (m_state == State::Relaying) {
        // The peer data of a socket are still there while it reports its end.
        const QTcpSocket* other = partner(side);
        log("sideClosed", QStringLiteral("Forwarding: %1:%3 <-> %2:%4 Finish")
                              .arg(VornHttp::ipv4Text(side->peerAddress()), VornHttp::ipv4Text(other->peerAddress()))
                              .arg(side->peerPort())
                              .arg(other->peerPort()));
        m_state = State::Closing;
    }
    // What the closed side had sent and the relay had not passed on yet.
    relay(side, partner(side));
}

// The side still open is closed once the closed one's bytes are all with
// it; it writes what it holds before it reports its end.
void VornForwardedPair::finishIfDrained()
{
    const bool clientOpen = m_client->state() != QAbstractSocket::UnconnectedState;
    const bool destinationOpen = m_destination->state() != QAbstractSocket::UnconnectedState;
    if (!clientOpen && !destinationOpen) {
        end();
        return;
    }
    QTcpSocket* open = clientOpen ? m_client : m_destination;
    if (partner(open)->bytesAvailable() == 0 && open->state() == QAbstractSocket::ConnectedState)
        open->disconnectFromHost();
}

void VornForwardedPair::end()
{
    if (m_state == State::Ended)
        return;
    m_state = State::Ended;
    m_connectLimit.stop();
    emit ended();
    deleteLater();
}
