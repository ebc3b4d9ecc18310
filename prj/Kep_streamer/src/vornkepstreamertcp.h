#ifndef VORNKEPSTREAMERTCP_H
#define VORNKEPSTREAMERTCP_H

#include <QAbstractSocket>
#include <QAtomicInt>
#include <QObject>
#include <QPointer>

#include "vornkepsnapshotwriter.h"

class QTcpSocket;
class QTimer;
class VornKepReceiver;
class WebSocketServer;


// The relay's TCP client of the measuring device: connects on its own,
// tries again with a growing pause when the device is away, feeds what
// arrives to the parser, writes snapshots on the clients' commands, and
// keeps the WebSocket listener open only while the device is connected.
class VornKepStreamerTcp : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 defaultPort = 3005;
    static constexpr int connectTimeoutMs = 2000;
    static constexpr int reconnectMs = 1000;
    static constexpr int maxRetryMs = 30000;

    VornKepStreamerTcp(QObject* server, WebSocketServer* wsServer, const QString& address, quint16 port);
    ~VornKepStreamerTcp() override;

    bool noFile = false;
    int snapshotLimit = 100;

public slots:
    void connectToServer();
    bool connectToServer(const QString& serverNamePort);
    bool connectToServer(const QString& serverName, int port, int timeOut);
    bool connectToServer(const QString& serverName, int port) { return connectToServer(serverName, port, connectTimeoutMs); }
    void closeConnection();
    void markCloseConnection();

private slots:
    void connected();
    void disconnected();
    void readyRead();
    void error(QAbstractSocket::SocketError err);
    void runCmd(quint16 ms);
    void runCmd(const QString& cmd);
    void attemptTimedOut();

private:
    bool busy() const;
    void createSocket();
    void attemptFailed();
    void scheduleConnect(int ms);
    void resetCounters();
    QString dumpFileName(const QString& text);
    void writeSnapshot(const QString& cmd);
    void snapshotWritten(const VornKepSnapshotWriter::Outcome& outcome);

    QPointer<WebSocketServer> m_wsServer;
    QPointer<QTcpSocket> m_socket;
    VornKepReceiver* m_receiver;
    VornKepSnapshotWriter* m_snapshots;
    QTimer* m_retryTimer;
    QTimer* m_attemptTimer;
    QString m_host;
    quint16 m_port;
    int m_timeOut = connectTimeoutMs;
    int m_retryMs = 0;
    bool m_attempting = false;
    QAtomicInt m_closeMark;
};

#endif
