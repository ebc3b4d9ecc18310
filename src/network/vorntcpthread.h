/*
 * Presents one TCP client to scripts through properties and signals, on top of the shared client
 * thread class. Address and port readers return values fixed at construction, while the TLS
 * readers look into a map that stays empty until the worker's report comes through
 * workerEncrypted(). Base class hooks for version changes, socket errors and log lines are
 * overridden to supply this class's own signals and texts.
 */
#ifndef VORNTCPTHREAD_H
#define VORNTCPTHREAD_H

#include <QVariantMap>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QSslSocket>

#include "vornclientthread.h"
#include "vornframedproperties.h"

class VornTcpServerTls;

// One accepted client of a TCP server, keyed by its socket descriptor, with
// the addresses of the link and the TLS session its worker reports. The
// server's TLS settings are taken by reference, as its framing settings.
class VORNTcpThread : public VORNClientThread
{
    Q_OBJECT
    Q_PROPERTY(QVariant socketDescriptor READ socketDescriptorValue)
    Q_PROPERTY(bool isLocal READ isLocal)
    Q_PROPERTY(int tcpVer READ tcpVer)
    VORN_ADDRESS_PROPERTIES
    VORN_TLS_SESSION_PROPERTIES(Q_PROPERTY(QString sslProto READ protocolString))
    Q_PROPERTY(QString verifyMode READ verifyMode)
    Q_PROPERTY(int lastErr READ lastErr)

public:
    // The socket must still be connected, as its descriptor, addresses and ports are read here and
    // not again.
    VORNTcpThread(QSslSocket* socket, QObject* server, const VornFramedServerSettings& settings,
                  const VornTcpServerTls& tls);

    QVariant socketDescriptorValue() const { return QVariant(m_descriptor); }
    bool isLocal();
    int tcpVer() const;
    QString localAddress() const;
    QString localAddressV6() const;
    int localPort() const { return m_localPort; }
    QString peerAddress() const;
    QString peerAddressV6() const;
    int peerPort() const { return m_peerPort; }
    QString peerName() const { return m_peerName; }
    QString protocolString() const;
    QString encryptionMethod() const { return sessionText("sslEncrypt"); }
    QString authenticationMethod() const { return sessionText("sslAuth"); }
    QString keyExchangeMethod() const { return sessionText("sslKeyExch"); }
    // Both bit counts are 0 while no session is known, where the text readers give "NoEncrypted".
    int supportedBits() const { return m_session.value(QStringLiteral("sslBitsSupport"), 0).toInt(); }
    int usedBits() const { return m_session.value(QStringLiteral("sslBitsUsed"), 0).toInt(); }
    QString verifyMode() const;
    int lastErr() const { return m_lastErr; }

signals:
    // error has two overloads, so a connect by member pointer has to choose one with QOverload.
    void error(const QString& address, ushort port, qintptr descriptor, const QString& text);
    void error(QAbstractSocket::SocketError code);
    void protoSelfChange(qintptr descriptor, uchar peerVersion, uchar ownVersion);

public slots:
    QVariant clientInfo();

private slots:
    void workerEncrypted(const QVariantMap& info);

protected slots:
    void slError(QAbstractSocket::SocketError code);

protected:
    void emitVersionChange(quint8 peerVersion, quint8 ownVersion) override;
    void emitSocketError(int code) override;
    QString sendLine(bool rawSend, qint64 size) const override;

private:
    QString sessionText(const char* key) const;

    // Held by reference: the settings must outlive this object, and verifyMode() shows their
    // current value.
    const VornTcpServerTls& m_tls;
    QHostAddress m_localAddress;
    QHostAddress m_peerAddress;
    quint16 m_localPort;
    quint16 m_peerPort;
    QString m_peerName;
    // Filled in by the first isLocal() that has an address, which is why that reader is not const.
    int m_local = -1;
    QVariantMap m_session;
};

#endif
