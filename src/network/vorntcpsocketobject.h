#ifndef VORNTCPSOCKETOBJECT_H
#define VORNTCPSOCKETOBJECT_H

#include <QAtomicInt>
#include <QPointer>
#include <QVariant>
#include <QtNetwork/QSslError>
#include <QtNetwork/QSslSocket>

#include "plugin_base.h"
#include "vorn_sslutils.h"
#include "vornenumstring.h"
#include "vornframedendpoint.h"
#include "vornframedproperties.h"
#include "vornframedsettings.h"
#include "vorntcplink.h"
#include "vorntcplinkreport.h"
#include "vorntcpreader.h"
#include "vorntrafficreadout.h"

// What the TCP client and the port scanner share: one QSslSocket (plain or
// TLS) in the thread of the script that made the object, connecting with
// local event loops, framed or raw messages, the TLS and address reports.
// The waits block that thread; a close request (an atomic flag any thread
// may set) ends them at their next step.
class VORNTcpSocketObject : public Plugin_base,
                            public VORNFramedSettings,
                            public VornTrafficReadout<double>,
                            private VornTcpReader::Owner,
                            private VornFramedEndpoint::Link
{
    Q_OBJECT
    VORN_FRAMED_PROPERTIES(double)
    Q_PROPERTY(QVariant socketDescriptor READ socketDescriptor)
    Q_PROPERTY(bool isWork READ isOpen)
    Q_PROPERTY(bool isConnected READ isConnected)
    Q_PROPERTY(int tcpVer READ tcpVer)
    VORN_CLIENT_LINK_PROPERTIES
    Q_PROPERTY(bool ignoreSelfSignSsl READ ignoreSelfSignSsl WRITE setIgnoreSelfSignSsl)
    Q_PROPERTY(bool isEncrypted READ isEncrypted)
    Q_PROPERTY(QString mode READ mode)
    Q_PROPERTY(QString verifyMode READ verifyMode WRITE verifyMode)
    Q_PROPERTY(int lastErr READ lastErr)
    Q_PROPERTY(int rawOffset READ rawOffset WRITE setRawOffset)
    Q_PROPERTY(int rawLength READ rawLength WRITE setRawLength)
    Q_PROPERTY(int rawLenAdd READ rawLenAdd WRITE setRawLenAdd)

public:
    VORNTcpSocketObject(QObject* parent, QScriptEngine* engine);
    ~VORNTcpSocketObject() override;

    QVariant socketDescriptor() const;
    bool isConnected() const;
    int tcpVer() const { return VornTcpLinkReport::tcpVer(m_link.socket); }
    QString localAddress() const { return VornTcpLinkReport::localAddress(m_link.socket, false); }
    QString localAddressV6() const { return VornTcpLinkReport::localAddress(m_link.socket, true); }
    int localPort() const { return m_link.socket ? m_link.socket->localPort() : 0; }
    QString peerAddress() const { return VornTcpLinkReport::peerAddress(m_link.socket, false); }
    QString peerAddressV6() const { return VornTcpLinkReport::peerAddress(m_link.socket, true); }
    int peerPort() const { return m_link.socket ? m_link.socket->peerPort() : 0; }
    QString peerName() const { return m_link.socket ? m_link.socket->peerName() : QString(); }
    QString protocolString() const { return VornTcpLinkReport::protocolText(m_link.socket, closing()); }
    void setSslProto(const QString& name);
    QString encryptionMethod() const { return VornTcpLinkReport::method(m_link.socket, VornTcpLinkReport::Encryption); }
    QString authenticationMethod() const
    {
        return VornTcpLinkReport::method(m_link.socket, VornTcpLinkReport::Authentication);
    }
    QString keyExchangeMethod() const { return VornTcpLinkReport::method(m_link.socket, VornTcpLinkReport::KeyExchange); }
    int supportedBits() const { return VornTcpLinkReport::bits(m_link.socket, false); }
    int usedBits() const { return VornTcpLinkReport::bits(m_link.socket, true); }
    bool ssl() const { return m_ssl; }
    void setSsl(bool on) { m_ssl = on; }
    bool ignoreSelfSignSsl() const { return m_ignoreSelfSign; }
    void setIgnoreSelfSignSsl(bool on) { m_ignoreSelfSign = on; }
    bool isEncrypted() const { return m_link.socket && m_link.socket->isEncrypted(); }
    QString mode() const { return VornTcpLinkReport::mode(m_link.socket); }
    QString verifyMode() const { return VORN_SSLUtils::verifyModeName(m_verifyMode); }
    bool verifyMode(const QString& name);
    int lastErr() const { return m_lastErr; }
    int rawOffset() const { return m_reader.rawOffset; }
    // Clamped rather than masked: a masked offset would quietly read another field.
    void setRawOffset(int offset) { m_reader.rawOffset = qBound(0, offset, kRawOffsetMax); }
    int rawLength() const { return m_reader.rawLength; }
    void setRawLength(int bytes);
    int rawLenAdd() const { return m_reader.rawLenAdd; }
    void setRawLenAdd(int value) { m_reader.rawLenAdd = value & 0xFF; }

    // What sendMessage sends: 0 unless connected without a close request.
    qlonglong sendValue(const QVariant& message);
    QByteArray serialize(const QVariant& value) const { return m_framing.serialize(value); }
    // Lets what is written leave before the link closes, for at most ms.
    void disconnectGracefully(int ms);
    bool isConnectionPending() const;
    void setConnectionTimeoutError();
    QString errorString() const;
    // The trace flag every traffic and trace line tests.
    bool trace() const override;

signals:
    void readyRead(const QVariant& message);
    void connected();
    void disconnected();
    void error(const QString& text);
    void error2(QAbstractSocket::SocketError code);
    void stateChanged(const QString& state);
    void protoSelfChange(uchar peerVersion, uchar ownVersion);

public slots:
    qlonglong sendMessage(const QScriptValue& message);
    QVariant clientInfo();
    bool connectToServer(const QString& serverNamePort);
    bool connectToServer(const QString& serverName, int port, int timeOut);
    bool connectToServer(const QString& serverName, int port);
    void closeConnection();
    void markCloseConnection();
    bool waitForConnection(int ms);
    bool waitForConnection();
    bool testRemotePort(const QString& serverNamePort, int timeOut);
    bool testRemotePort(const QString& serverName, int port, int timeOut);
    bool addRootCert(const QString& caFileName);
    QString enumSocketType(int v) { return getEnumString(&QAbstractSocket::staticMetaObject, v, "SocketType"); }
    QString enumSocketError(int v) { return getEnumString(&QAbstractSocket::staticMetaObject, v, "SocketError"); }
    QString enumSocketState(int v) { return getEnumString(&QAbstractSocket::staticMetaObject, v, "SocketState"); }
    QString enumNetworkLayerProtocol(int v)
    {
        return getEnumString(&QAbstractSocket::staticMetaObject, v, "NetworkLayerProtocol");
    }

protected slots:
    void ReadyRead();
    void s_encrypted();
    void slDisconnected();
    void sslErrors(const QList<QSslError>& errors);
    void slError(QAbstractSocket::SocketError code);
    void slStateChanged(QAbstractSocket::SocketState state);

public:
    Q_INVOKABLE bool isOpen() const;

protected:
    static constexpr int kRawOffsetMax = 1535;

    // The whole connection attempt of each class.
    virtual bool connectHost(const QString& serverName, quint16 port, int timeOut) = 0;
    // Socket signals to the object; the client re-wires on disconnectAll.
    virtual void wireSocket();
    // The wait step of the frame reader while the rest of a frame is out.
    int frameWaitMs() const override { return m_intrval; }
    // The TCP connection is up (for TLS: before the handshake ends).
    virtual void socketConnected() { emit connected(); }

    // Steps of an attempt: make the socket, drop an old link, start
    // connecting (false when TLS is asked for and missing).
    bool beginConnect(const QString& serverName, quint16 port);
    void reportAttempt(bool ok, const QString& serverName, quint16 port);
    bool splitHostPort(const QString& serverNamePort, const char* function, QString* host, int* port);
    bool linkUp() const;
    // One local event loop until the link is up, fails or ms pass.
    bool waitOnce(int ms);
    bool closing() const { return m_link.closingAsked(); }
    void report(const char* function, const QString& text, int level) override;
    void createSocket();

    VornTcpLink m_link;
    VornFramedEndpoint m_endpoint;
    QString m_host;
    quint16 m_port = 0;
    VornTcpReader m_reader;
    int m_lastErr = -1;
    int m_sslProto = -1;
    bool m_ssl = false;
    bool m_ignoreSelfSign = false;
    int m_verifyMode = QSslSocket::AutoVerifyPeer;
    // Critical lines of a connection wait that ran out of time.
    bool m_waitDiagnostics = true;
    bool m_ownTrace = false;

private:
    QObject* guard() override { return this; }
    void deliver(const QVariant& message) override { emit readyRead(message); }
    void versionChanged(quint8 peerVersion, quint8 ownVersion) override { emit protoSelfChange(peerVersion, ownVersion); }
    qint64 write(const QByteArray& bytes) override;
    QString sendLine(bool rawSend, qint64 size) const override;
    const VornTrafficCounters& traffic() const override { return m_endpoint.counters; }
    void resetLink();
};

#endif
