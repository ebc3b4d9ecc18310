#ifndef VORNWEBSOCKETCLIENT_H
#define VORNWEBSOCKETCLIENT_H

#include <QAtomicInt>
#include <QPointer>
#include <QScriptValue>
#include <QUrl>
#include <QVariant>
#include <QtNetwork/QAbstractSocket>
#include <QtWebSockets/QWebSocketProtocol>

#include "plugin_base.h"
#include "vornframedendpoint.h"
#include "vornframedproperties.h"
#include "vornframedsettings.h"
#include "vorntrafficreadout.h"

class VORNWebSocket;

// A WebSocket client for scripts. Each connection has a socket object of
// its own; the client opens, waits for, writes through and closes it, and
// turns its events into script signals. Messages go out raw (text as text,
// anything else as bytes) or framed in binary messages; what arrives is
// handed over as it came. It lives in the thread of its creator.
class VORNWebSocketClient : public Plugin_base,
                            public VORNFramedSettings,
                            public VornTrafficReadout<double>,
                            private VornFramedEndpoint::Link
{
    Q_OBJECT
    // A WebSocket message arrives whole, as text or bytes: no waits for the
    // rest of a frame, no bin.
    VORN_FRAMED_PROPERTY_BLOCK(double, VORN_FRAMED_SIZE_PROPERTY,
                               Q_PROPERTY(QScriptValue url READ scriptUrl WRITE setScriptUrl))
    Q_PROPERTY(bool isWork READ isOpen)
    VORN_CLIENT_LINK_PROPERTIES

public:
    VORNWebSocketClient(QObject* parent, QScriptEngine* engine);
    ~VORNWebSocketClient() override;

    // The socket's own bounds follow.
    void setMaxFrameSize(uint bytes);
    QVariant url() const { return QVariant(m_url); }
    bool setUrl(const QVariant& value);
    // The url property as scripts see it: a value nested too deeply to
    // convert is refused with a RangeError, the url kept.
    QScriptValue scriptUrl() const;
    void setScriptUrl(const QScriptValue& value);
    uchar protoDest() const { return 0; }
    QString localAddress() const;
    QString localAddressV6() const;
    int localPort() const;
    QString peerAddress() const;
    QString peerAddressV6() const;
    int peerPort() const;
    QString peerName() const;
    QString protocolString() const;
    void setSslProto(const QString& name);
    QString encryptionMethod() const;
    QString authenticationMethod() const;
    QString keyExchangeMethod() const;
    int supportedBits() const;
    int usedBits() const;
    bool ssl() const { return m_ssl; }
    void setSsl(bool on) { m_ssl = on; }

    static bool isUrlText(const QString& text);
    // What sendMessage sends: 0 unless the socket is open.
    qlonglong sendValue(const QVariant& message);
    QByteArray serialize(const QVariant& value) const { return m_framing.serialize(value); }
    bool isConnectionPending() const;
    void setConnectionTimeoutError();
    // The protocol the next host-and-port connect puts on its socket.
    int tlsProtocol() const { return m_protocol; }

    // Not slots: beside the script form a script call would be ambiguous.
    bool connectToServer(const QVariant& url, int timeOut);
    bool connectToServer(const QString& serverName, int port);

signals:
    void readyRead(const QVariant& message);
    void connected();
    void disconnected();
    void error(const QString& text);
    void errorInt(QAbstractSocket::SocketError code);
    void stateChanged(QAbstractSocket::SocketState state);
    void readChannelFinished();
    void textFrameReceived(const QString& frame, bool isLastFrame);
    void binaryFrameReceived(const QByteArray& frame, bool isLastFrame);
    void protoSelfChange(uchar peerVersion, uchar ownVersion);

public slots:
    bool waitForConnection(int ms);
    bool waitForConnection();
    bool connectToServer(const QVariant& url);
    bool connectToServer();
    bool connectToServer(const QString& serverName, int port, int timeOut);
    // A text: a host name and its port, or a WebSocket URL and the time-out;
    // any other value (a QUrl) a URL and the time-out.
    bool connectToServer(const QScriptValue& target, int portOrTimeOut);
    void closeConnection();
    bool isConnected() const;
    bool addRootCert(const QString& caFileName);
    QString enumSocketType(int v);
    QString enumSocketError(int v);
    QString enumSocketState(int v);
    QString enumNetworkLayerProtocol(int v);
    // A ByteArray goes as its bytes, as the TCP client sends it.
    qlonglong sendMessage(const QScriptValue& message);
    bool setScriptValueThis(const QScriptValue& scriptValue);

private slots:
    void onConnected();
    void onDisconnected();
    void onPong(quint64 elapsedTime, const QByteArray& payload);
    void onError(QAbstractSocket::SocketError code);

public:
    Q_INVOKABLE bool isOpen() const;

private:
    void createSocket();
    bool closing() const { return m_closing.loadAcquire() == 1; }
    // Waits a moment for what did not leave; a close ends the wait.
    qint64 flushed(qint64 sent);
    qint64 write(const QByteArray& bytes) override;
    QString sendLine(bool rawSend, qint64 size) const override;
    const VornTrafficCounters& traffic() const override { return m_endpoint.counters; }
    void resetConnectionState();
    void report(const char* function, const QString& text, int level);

    QPointer<VORNWebSocket> m_socket;
    QUrl m_url;
    QAtomicInt m_closing = 0;
    QString m_origin;
    QWebSocketProtocol::Version m_version = QWebSocketProtocol::Version13;
    VornFramedEndpoint m_endpoint;
    bool m_ssl = false;
    int m_protocol = -1;
};

#endif
