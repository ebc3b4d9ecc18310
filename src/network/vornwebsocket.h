#ifndef VORNWEBSOCKET_H
#define VORNWEBSOCKET_H

#include <QScriptValue>
#include <QUrl>
#include <QVariant>
#include <QtWebSockets/QWebSocket>

#include "vornframedproperties.h"
#include "vorntrafficreadout.h"

// The socket of one connection of a WebSocket client: it connects without
// a proxy, greets the server once, counts what arrives and turns every
// message into readyRead. Its client creates it and drops it when the
// connection ends.
class VORNWebSocket : public QWebSocket, public VornTrafficReadout<double>
{
    Q_OBJECT
    Q_PROPERTY(QVariant url READ url WRITE setUrl)
    VORN_TRAFFIC_PROPERTIES(double)
    Q_PROPERTY(bool isWork READ isOpen)
    Q_PROPERTY(QString localAddress READ localAddressText)
    Q_PROPERTY(QString localAddressV6 READ localAddressV6)
    Q_PROPERTY(int localPort READ localPortNumber)
    Q_PROPERTY(QString peerAddress READ peerAddressText)
    Q_PROPERTY(QString peerAddressV6 READ peerAddressV6)
    Q_PROPERTY(int peerPort READ peerPortNumber)
    Q_PROPERTY(QString peerName READ peerName)
    VORN_TLS_SESSION_PROPERTIES(Q_PROPERTY(QString protocolString READ protocolString))
    Q_PROPERTY(bool ssl READ isSsl)
    Q_PROPERTY(bool traceLog READ traceLog WRITE setTraceLog)

public:
    static constexpr char kGreeting[] = "Hello, world!";

    VORNWebSocket(const QString& origin, QWebSocketProtocol::Version version, QObject* parent);
    ~VORNWebSocket() override;

    // The url rules of the socket and its client: a text is parsed
    // tolerantly and taken only when valid, a url is taken as it is, a map
    // is read through its "url" entry; true when url is valid afterwards.
    static bool parseUrl(const QVariant& value, QUrl* url);
    // Adds a PEM certificate to the trusted roots of sockets made later;
    // on failure the reason is in failure, on success its report.
    static bool trustRootCertificate(const QString& fileName, QString* failure, QString* report);

    // What sendMessage sends: text as a text message, anything else as the
    // bytes the blob copy makes of it.
    qlonglong sendValue(const QVariant& message);
    QVariant url() const { return QVariant(m_url); }
    // Refused while connected or connecting.
    bool setUrl(const QVariant& value);
    QString localAddressText() const;
    QString localAddressV6() const;
    int localPortNumber() const { return localPort(); }
    QString peerAddressText() const;
    QString peerAddressV6() const;
    int peerPortNumber() const { return peerPort(); }
    QString protocolString() const;
    QString encryptionMethod() const;
    QString authenticationMethod() const;
    QString keyExchangeMethod() const;
    int supportedBits() const;
    int usedBits() const;
    bool isSsl() const;
    bool traceLog() const { return m_traceLog; }
    void setTraceLog(bool on) { m_traceLog = on; }

signals:
    void readyRead(const QVariant& message);
    void connected();
    void disconnected();
    void error(const QString& text);
    void errorInt(QAbstractSocket::SocketError code);
    void s_msg(const char* file, int line, const char* function, const QString& text, int level);

public slots:
    void connectToServer(const QVariant& url);
    void connectToServer();
    void closeConnection();
    bool isConnected() const;
    bool addRootCert(const QString& caFileName);
    // A ByteArray goes as its bytes, as the client sends it.
    qlonglong sendMessage(const QScriptValue& message);

private slots:
    void onConnected();
    void onDisconnected();
    void onReadyReadT(const QString& text);
    void onReadyReadB(const QByteArray& bytes);
    void onError(QAbstractSocket::SocketError code);

protected slots:
    void msg(const char* fl, int ln, const char* fn, const QString& msg, int val);

public:
    Q_INVOKABLE bool isOpen() const;

private:
    void report(const char* function, const QString& text, int level);
    const VornTrafficCounters& traffic() const override { return m_traffic; }

    bool m_traceLog = false;
    QUrl m_url;
    VornTrafficCounters m_traffic;
};

#endif
