#ifndef DEVICESIMULATOR_H
#define DEVICESIMULATOR_H

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

class QTcpSocket;

// The measuring device as the relay sees it: a TCP server on 127.0.0.2
// that writes what the test gives it to the relay's connection.
class DeviceSimulator : public QObject
{
    Q_OBJECT
public:
    explicit DeviceSimulator(QObject* parent = nullptr);

    bool listen(quint16 port);
    void stopListening() { m_server.close(); }
    // Waits (running the event loop) for the relay's next connection.
    bool waitForRelay(int timeoutMs = 20000);
    int connections() const { return m_connections; }
    bool send(const QByteArray& bytes);
    // What is written and not yet taken by the kernel.
    qint64 queued() const;
    // Drops the relay's connection, as a device that reboots.
    void disconnectRelay();
    // Resets the relay's connection, as a device whose program aborts it.
    void resetRelay();

private:
    QTcpServer m_server;
    QPointer<QTcpSocket> m_relay;
    int m_connections = 0;
};

#endif
