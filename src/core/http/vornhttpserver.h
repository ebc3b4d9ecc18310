#ifndef VORNHTTPSERVER_H
#define VORNHTTPSERVER_H

#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

#include <optional>

class QSslSocket;
class QAbstractSocket;
class QTcpSocket;
class VornHttpHost;

// The listening socket of one HTTP or HTTPS port. Accepted sockets go to the
// server object, or, when a forwarding rule matches the client, are relayed
// unchanged to the rule's destination.
class VornHttpServer : public QTcpServer
{
    Q_OBJECT
public:
    explicit VornHttpServer(QObject* parent);

    bool startListen(quint16 port);
    bool listenAuto();
    void stopListen();
    // Off, the listener accepts nothing more, also within the burst it is
    // accepting: new clients wait in the kernel's queue.
    void setAccepting(bool on);

    void setPrivateKey(const QSslKey& key);
    void setCertificate(const QSslCertificate& certificate);
    bool isHttps() const { return m_key && m_certificate && !m_key->isNull() && !m_certificate->isNull(); }
    QHostAddress listenAddress() const { return m_address; }
    QString certIssuerInfo(QSslCertificate::SubjectInfo info) const;
    QString certSubjectInfo(QSslCertificate::SubjectInfo info) const;
    bool startServerEncryption(QSslSocket* socket);
    // What every socket that starts server-side TLS gets: no peer check and
    // TLS 1.2 at least.
    static void prepareServerSide(QSslSocket* socket);

    void setForwarding(const QString& rule);
    bool isForwarding() const { return m_forwardPort != 0; }
    // Forwarded pairs not ended yet, each holding two sockets.
    int forwardedPairs() const { return m_livePairs; }

    static constexpr quint16 s_autoHttpStart = 65080;
    static constexpr quint16 s_autoHttpsStart = 65443;
    static constexpr quint16 s_autoStep = 1000;
    static constexpr quint16 s_autoLowest = 4000;

signals:
    // A pair was made or has ended.
    void forwardingChanged();

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    bool isUsed(quint16 port) const;
    bool listenSystemChosen();
    bool bindTo(const QHostAddress& address, quint16 port);
    void nameAfterPort(bool automatic);
    // A TLS socket loads the TLS library: only an HTTPS port makes them.
    QTcpSocket* newSocket(bool tls);
    QAbstractSocket* clientSocket(qintptr socketDescriptor);
    void forward(QTcpSocket* client);

    VornHttpHost* m_host = nullptr;
    // Made only for an HTTPS port: an empty key loads the TLS library.
    std::optional<QSslKey> m_key;
    std::optional<QSslCertificate> m_certificate;
    QHostAddress m_address = QHostAddress::Any;
    QString m_forwardPeer;
    QString m_forwardHost;
    quint16 m_forwardPort = 0;
    int m_livePairs = 0;
    int m_pausedBacklog = -1;
};

#endif
