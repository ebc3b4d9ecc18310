#ifndef VORNWEBSOCKETSERVER_H
#define VORNWEBSOCKETSERVER_H

#include <QMap>
#include <QPointer>
#include <QSet>
#include <QScriptValue>
#include <QStringList>
#include <QVariant>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QSslError>
#include <QtWebSockets/QWebSocketProtocol>
#include <QtWebSockets/QWebSocketServer>

#include <memory>

#include "plugin_base.h"
#include "vornframedproperties.h"
#include "vornserverkeypair.h"
#include "vorntrafficreadout.h"

class QScriptEngine;
class QWebSocket;
class VORNWebSocketListener;
class VORNWebSocketWire;
struct VornWebSocketIntake;

// A WebSocket server for scripts, plain or over TLS: every text or binary
// message of a client is one script value, handed over with the client's
// descriptor (the address of its socket object). It lives and works in the
// thread of its creator and starts no thread of its own. It accepts the TCP
// connections itself and hands each to the library inside a wire of its own
// (VORNWebSocketWire), which refuses unmasked client frames and counts what
// clients hold; it serves at most clientLimit clients, closes a client that
// lets more than maxQueuedBytes wait for it, and the one that brings the
// bytes of all messages being received over maxReceivingBytes.
class VORNWebSocketServer : public Plugin_base, public VornTrafficReadout<double>
{
    Q_OBJECT
    VORN_TRAFFIC_PROPERTIES(double)
    Q_PROPERTY(QVariant clientDescriptors READ clientDescriptors)
    Q_PROPERTY(int clientCount READ clientCount)
    Q_PROPERTY(int maxPendingConnections READ maxPendingConnections WRITE setMaxPendingConnections)
    Q_PROPERTY(int handshakeTimeout READ handshakeTimeout WRITE setHandshakeTimeout)
    Q_PROPERTY(uint maxFrameSize READ maxFrameSize WRITE setMaxFrameSize)
    Q_PROPERTY(bool isWork READ isListening)
    Q_PROPERTY(bool ssl READ ssl WRITE setSsl)
    Q_PROPERTY(QString sslProto READ sslProto)
    Q_PROPERTY(QString sslKeyPass READ sslKeyPass WRITE setSslKeyPass)
    Q_PROPERTY(QString sslCrtName READ sslCrtName WRITE setSslCrtName)
    Q_PROPERTY(QString sslDir READ sslDirectory WRITE sslDir)
    Q_PROPERTY(QString listen_addr READ listenAddr WRITE setListenAddr)
    Q_PROPERTY(int listen_port READ listenPort WRITE setListenPort)
    Q_PROPERTY(QVariant clientAddrs READ clientAddrs)
    Q_PROPERTY(QStringList allAddresses READ allAddresses)
    Q_PROPERTY(QString mode READ mode)
    Q_PROPERTY(bool ignoreSelfSignSsl READ ignoreSelfSignSsl WRITE setIgnoreSelfSignSsl)
    Q_PROPERTY(int clientLimit READ clientLimit WRITE setClientLimit)
    Q_PROPERTY(uint maxQueuedBytes READ maxQueuedBytes WRITE setMaxQueuedBytes)
    Q_PROPERTY(uint maxReceivingBytes READ maxReceivingBytes WRITE setMaxReceivingBytes)

public:
    static constexpr uint kMaxFrameSizeCap = 268435456;
    static constexpr int kDefaultClientLimit = 256;
    static constexpr uint kDefaultMaxQueuedBytes = 134217728;
    static constexpr uint kDefaultMaxReceivingBytes = 268435456;

    VORNWebSocketServer(QObject* parent, QScriptEngine* engine);
    ~VORNWebSocketServer() override;

    QVariant clientDescriptors() const;
    int clientCount() const { return m_clients.size(); }
    int maxPendingConnections() const { return m_maxPendingConnections; }
    void setMaxPendingConnections(int n);
    int handshakeTimeout() const { return m_handshakeTimeout; }
    void setHandshakeTimeout(int ms);
    uint maxFrameSize() const { return m_maxFrameSize; }
    void setMaxFrameSize(uint bytes);
    bool ssl() const { return m_keys.ssl; }
    // True asks for TLS: without a key pair the server does not start.
    void setSsl(bool on);
    QString sslProto() const;
    QString sslKeyPass() const { return m_keys.passPhrase(); }
    void setSslKeyPass(const QString& pass);
    QString sslCrtName() const { return m_keys.name; }
    void setSslCrtName(const QString& name);
    QString sslDirectory() const { return m_keys.dir; }
    // Looks for the key and certificate in dir; nothing while listening.
    void sslDir(const QString& dir);
    QString listenAddr() const { return m_listenAddrText; }
    // The address to listen on: an address of the script's own wins over
    // the one the certificate names.
    void setListenAddr(const QString& text);
    int listenPort() const { return m_listenPort; }
    void setListenPort(int port);
    QVariant clientAddrs() const;
    QStringList allAddresses() const;
    QString mode() const;
    bool ignoreSelfSignSsl() const { return m_ignoreSelfSignSsl; }
    void setIgnoreSelfSignSsl(bool on) { m_ignoreSelfSignSsl = on; }
    int clientLimit() const { return m_clientLimit; }
    void setClientLimit(int clients) { m_clientLimit = qMax(clients, 1); }
    uint maxQueuedBytes() const { return m_maxQueuedBytes; }
    void setMaxQueuedBytes(uint bytes) { m_maxQueuedBytes = bytes; }
    uint maxReceivingBytes() const { return m_maxReceivingBytes; }
    void setMaxReceivingBytes(uint bytes) { m_maxReceivingBytes = bytes; }

    qint64 sendClient(const QVariant& message, quint64 descriptor);
    void sendAllClients(const QVariant& message);
    // Bytes of messages the clients are still sending.
    quint64 receivingBytes() const;
    QHostAddress listenAddress() const { return m_listenAddress; }

signals:
    void started();
    void connected(qulonglong descriptor);
    void disconnected(qulonglong descriptor);
    void readChannelFinished(qulonglong descriptor);
    void error(qulonglong descriptor, const QString& text);
    void aboutToClose(qulonglong descriptor);
    void serverError(const QString& closeCode);
    void readyRead(const QVariant& message, qulonglong descriptor);
    void aTcp(quint16 port);
    void rTcp(quint16 port);

public slots:
    // A call looks at every method declared before the one it calls, for
    // overloads: the one each message's answer calls comes first.
    qlonglong sendClient(const QScriptValue& message, const QScriptValue& descrip);
    bool isListening() const;
    bool serverStart();
    bool serverStop();
    bool serverStartStop();
    void sendAllClients(const QScriptValue& message);
    QString getSslProto(qulonglong descriptor);
    bool removeClient(qulonglong descriptor);
    void removeAllCliens();
    QString getPeerAddress(qulonglong descriptor);
    bool setScriptValueThis(const QScriptValue& scriptValue);

private slots:
    void onReadyReadT(const QString& text);
    void onReadyReadB(const QByteArray& bytes);
    void onNewConnection();
    void onDisconnected();
    void onAboutToClose();
    void onReadChannelFinished();
    void onError(QAbstractSocket::SocketError err);
    void onSslErrors(const QList<QSslError>& errors);
    void onServerError(QWebSocketProtocol::CloseCode closeCode);
    void onAccepted(qintptr descriptor);

private:
    struct Frame
    {
        bool text = false;
        QString string;
        QByteArray bytes;
    };

    // The pair just found: the address its certificate names.
    void takePair();
    void seekAgain();
    // False, with the reason logged, when TLS is asked for without a pair.
    bool tlsReady();
    void setSslPrivateKey();
    QWebSocket* client(quint64 descriptor, const char* function);
    static quint64 descriptorOf(const QWebSocket* socket) { return quint64(quintptr(socket)); }
    bool frameFor(const QVariant& message, bool bytesAsThey, Frame* frame);
    qint64 sendScriptMessage(const QScriptValue& message, quint64 descriptor);
    qint64 sendFrame(QWebSocket* socket, const Frame& frame);
    bool messageFits(QWebSocket* socket, qint64 length);
    void upgrade(VORNWebSocketWire* wire);
    VORNWebSocketWire* takeUpgraded(const QWebSocket* socket);
    void watchWire(QWebSocket* socket, VORNWebSocketWire* wire);
    void checkIntake(QWebSocket* socket, VORNWebSocketWire* wire);
    void closeRefused(QWebSocket* socket, VORNWebSocketWire* wire, QWebSocketProtocol::CloseCode code,
                      const QString& reason);
    void checkQueue(QWebSocket* socket);
    void reportDrop(QWebSocket* socket);
    static void closeNormally(QWebSocket* socket);
    void report(const char* function, const QString& text, int level);
    const VornTrafficCounters& traffic() const override { return m_traffic; }

    QPointer<QWebSocketServer> m_server;
    VORNWebSocketListener* m_listener = nullptr;
    std::shared_ptr<VornWebSocketIntake> m_intake;
    QSet<VORNWebSocketWire*> m_upgrading;
    QMap<quint64, QWebSocket*> m_clients;
    VornServerKeyPair m_keys;
    int m_maxPendingConnections = 0;
    uint m_maxFrameSize = 67108864;
    int m_handshakeTimeout = 0;
    VornTrafficCounters m_traffic;
    bool m_ignoreSelfSignSsl = false;
    QHostAddress m_listenAddress;
    QString m_listenAddrText;
    bool m_listenAddrGiven = false;
    quint16 m_listenPort = 0;
    QWebSocketServer::SslMode m_secureMode = QWebSocketServer::NonSecureMode;
    int m_clientLimit = kDefaultClientLimit;
    uint m_maxQueuedBytes = kDefaultMaxQueuedBytes;
    uint m_maxReceivingBytes = kDefaultMaxReceivingBytes;
};

#endif
