#ifndef WEBSOCKETSERVER_H
#define WEBSOCKETSERVER_H

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QMap>
#include <QSet>
#include <QWebSocketServer>

#include "vornkepsnapshotbudget.h"

class QTimer;
class QWebSocket;
class VornKepClientListener;
class VornKepClientSocket;
class VornKepStream;

// The relay's WebSocket server: hands device frames to its clients as binary
// messages and turns their text commands into runCmd signals. Clients are
// bounded in number, in what they send, in how often they command and in
// what they leave queued; a client's unmasked frame closes it (1002), and
// snapshots are bounded by a budget of all clients together, a refused one
// answered with a text message. The listener is its own, so that a
// checking socket is under every client; the library does the handshake.
class WebSocketServer : public QWebSocketServer
{
    Q_OBJECT
public:
    static constexpr quint16 defaultPort = 3005;
    static constexpr int clientLimit = 64;
    // A client that holds this much unread is cut off.
    static constexpr qint64 maxQueuedBytes = 16 * 1024 * 1024;
    static constexpr int commandsPerSecond = 10;
    // Commands are a few words; anything longer is refused by the library.
    static constexpr qint64 maxCommandBytes = 256;

    WebSocketServer(QObject* parent, quint16 port);
    ~WebSocketServer() override;

    // The process-wide send interval, set by "-interval_ms=" and "ims".
    static quint16 sendInterval();
    static void setSendInterval(quint16 ms);

    void setBindAddress(const QHostAddress& address) { m_address = address; }
    bool startListening(quint16 port = 0);
    bool listening() const;
    quint16 listeningPort() const;
    void stopListening();
    VornKepSnapshotBudget& snapshotBudget() { return m_snapshotBudget; }
    bool hasClients() const { return !m_clients.isEmpty(); }
    // Loads a recording that is played to the clients; 0 when it is loaded.
    int setFileNm(const QString& path);

    void sendKep(const VornKepStream& stream, int position);
    void sendKep(const VornKepStream& stream, const QMap<qint8, int>& chanFrames);
    void closeAllClients();

signals:
    void runCmd(quint16 ms);
    void runCmd(const QString& cmd);

private slots:
    void onAccepted(qintptr descriptor);
    void onNewConnection();
    void onTextMessage(const QString& text);
    void onDisconnected();
    void playNext();

private:
    struct CommandWindow
    {
        QElapsedTimer started;
        int count = 0;
    };

    void accept(QWebSocket* socket);
    void watchUnmasked(QWebSocket* socket);
    bool withinRate(CommandWindow& window);
    void runSnapshot(QWebSocket* socket, const QString& word);
    void sendToAll(const QByteArray& message);
    void checkQueue(QWebSocket* socket);
    void updatePlayback();

    quint16 m_port;
    QHostAddress m_address = QHostAddress::LocalHost;
    VornKepClientListener* m_listener;
    // Connections in their handshake, not yet clients.
    QSet<VornKepClientSocket*> m_handshaking;
    QHash<QWebSocket*, CommandWindow> m_clients;
    VornKepSnapshotBudget m_snapshotBudget;
    QTimer* m_timer;
    QByteArray m_playback;
    int m_playPos = 0;
};

#endif
