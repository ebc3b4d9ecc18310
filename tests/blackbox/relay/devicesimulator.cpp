/*
 * Accepts the relay's TCP connection and writes to it straight from the test, with only the newest
 * connection in use. Acceptance happens in the event loop, so a test has to wait in a way that
 * keeps the loop running.
 */
#include "devicesimulator.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>

#include <sys/socket.h>

#include "relaytree.h"

DeviceSimulator::DeviceSimulator(QObject* parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One signal can stand for several pending connections; each is counted, and the last one
        // taken replaces its predecessor.
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            if (m_relay)
                m_relay->deleteLater();
            m_relay = socket;
            ++m_connections;
        }
    });
}

bool DeviceSimulator::listen(quint16 port)
{
    return m_server.listen(QHostAddress(QLatin1String(RelayTree::deviceAddress)), port);
}

bool DeviceSimulator::waitForRelay(int timeoutMs)
{
    // Only a connection accepted after this call began counts, so an earlier one cannot satisfy
    // the wait.
    const int before = m_connections;
    QElapsedTimer clock;
    clock.start();
    while (m_connections == before && clock.elapsed() < timeoutMs)
        QTest::qWait(10);
    return m_connections > before;
}

bool DeviceSimulator::send(const QByteArray& bytes)
{
    if (!m_relay || m_relay->write(bytes) != bytes.size())
        return false;
    m_relay->flush();
    return true;
}

qint64 DeviceSimulator::queued() const
{
    return m_relay ? m_relay->bytesToWrite() : 0;
}

void DeviceSimulator::disconnectRelay()
{
    if (m_relay) {
        m_relay->disconnectFromHost();
        m_relay->deleteLater();
    }
}

// A linger of 0 makes the close a reset.
void DeviceSimulator::resetRelay()
{
    if (!m_relay)
        return;
    // Has to be set before abort(), while the descriptor is still open.
    const linger now = {1, 0};
    ::setsockopt(int(m_relay->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
    m_relay->abort();
    m_relay->deleteLater();
}
