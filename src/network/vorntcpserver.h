#ifndef VORNTCPSERVER_H
#define VORNTCPSERVER_H

#include <QDateTime>
#include <QScriptValue>
#include <QStringList>
#include <QVariant>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>

#include "vornframedproperties.h"
#include "vornframedservercore.h"
#include "vorntcpservertls.h"

class QScriptEngine;
class QSslSocket;
class VORNAcceptor;
class VornArgumentRefusal;
class VORNTcpThread;

// A script TCP server, plain or TLS. Every accepted connection gets a client
// thread (VORNTcpThread) keyed by its socket descriptor; the server relays
// their events as signals with the peer's address, port and descriptor and
// sends to one client or to all. At most clientLimit clients are served at
// once; a connection beyond that is closed at once. The acceptor accepts in
// place of Qt's own, which would stop for good at the first accept without
// descriptors. The framed-server core below it holds the clients and their
// settings.
class VORNTcpServer : public QTcpServer, public VornFramedServerCore
{
    Q_OBJECT
    VORN_FRAMED_PROPERTIES(double)
    VORN_FRAMED_SERVER_PROPERTIES
    Q_PROPERTY(int idleTimeout READ idleTimeout WRITE setIdleTimeout)
    Q_PROPERTY(bool isWork READ isListening)
    Q_PROPERTY(bool ssl READ ssl)
    Q_PROPERTY(QString sslProto READ sslProto WRITE setSslProto)
    Q_PROPERTY(QString sslKeyPass READ sslKeyPass WRITE setSslKeyPass)
    Q_PROPERTY(QString sslCertName READ sslCertName WRITE sslCertName)
    Q_PROPERTY(QString sslDir READ sslDir WRITE sslDir)
    Q_PROPERTY(QString listen_addr READ listenAddr WRITE setListen_addr)
    Q_PROPERTY(int listen_port READ listenPort WRITE setListenPort)
    Q_PROPERTY(QVariant clientAddrs READ clientAddrs)
    Q_PROPERTY(QStringList allAddresses READ allAddresses)
    Q_PROPERTY(QString mode READ mode)
    Q_PROPERTY(QString verifyMode READ verifyMode WRITE verifyMode)
    Q_PROPERTY(QScriptValue tcpVer READ scriptTcpVer WRITE setScriptTcpVer)
    VORN_FRAMED_FOLLOWED_PROPERTIES

public:
    // As long as the HTTP server keeps a silent connection.
    static constexpr int kDefaultIdleTimeoutMs = 120000;

    VORNTcpServer(QObject* parent, QScriptEngine* engine);
    ~VORNTcpServer() override;

    bool ssl() const { return m_tls.ssl; }
    QString sslProto() const;
    void setSslProto(const QString& name);
    QString sslKeyPass() const { return m_tls.passPhrase(); }
    void setSslKeyPass(const QString& pass);
    QString sslCertName() const { return m_tls.foundName; }
    // Seeks the pair of that name in sslDir, or in the installation's
    // etc/ssl while sslDir is not there.
    void sslCertName(const QString& name);
    QString sslDir() const { return m_tls.dir; }
    // Seeks the pair of the name last given in dir.
    void sslDir(const QString& dir);
    QString listenAddr() const { return m_listenAddr; }
    void setListen_addr(const QString& text);
    int listenPort() const { return m_listenPort; }
    void setListenPort(int port);
    QVariant clientAddrs() const;
    QStringList allAddresses() const;
    QString mode() const;
    QString verifyMode() const;
    bool verifyMode(const QString& name);
    QVariant tcpVer() const { return QVariant(uint(m_tcpVer)); }
    void tcpVer(const QVariant& value);
    // The tcpVer property as scripts see it: a value nested too deeply to
    // convert is refused with a RangeError, the version kept.
    QScriptValue scriptTcpVer() const;
    void setScriptTcpVer(const QScriptValue& value);

    qint64 sendClient(VORNTcpThread* thread, const QVariant& message);
    // Not a slot: beside the script form a script call would be ambiguous.
    qlonglong sendClient(const QVariant& mess, qintptr socketDescriptor);

signals:
    void readyRead(const QVariant& message, qintptr descriptor);
    void incomingConnection(const QString& address, ushort port, qintptr descriptor);
    void connected(const QString& address, ushort port, qintptr descriptor);
    void disconnected(const QString& address, ushort port, qintptr descriptor);
    void error(const QString& address, ushort port, qintptr descriptor, const QString& text);
    void error2(qintptr descriptor, int code);
    void protoSelfChange(qintptr descriptor, uchar peerVersion, uchar ownVersion);
    void s_msg(const char* file, int line, const char* function, const QString& text, int level);
    void aTcp(quint16 port);
    void rTcp(quint16 port);

public slots:
    void slError(QAbstractSocket::SocketError code);
    void inc_in(qlonglong bytes);
    void inc_out(qlonglong bytes);
    void sendAllClients(const QScriptValue& mess);
    qlonglong sendClient(const QScriptValue& descrip, const QScriptValue& message);
    QDateTime serverWorkTime() const { return m_created; }
    bool serverStart();
    bool serverStop();
    bool serverStartStop();
    void removeClient(qintptr descriptor);
    void removeAllCliens();
    bool isConnected(qintptr descriptor);
    QVariant clientInfo(qintptr descriptor);
    QString getSslProto(qintptr descriptor);
    int lastErr(qintptr descriptor);
    bool isLocal(qintptr descriptor);

private slots:
    void ReadyRead(const QVariant& clientMessage);
    void clientConnected();
    void clientDisconnected();
    void clientThreadFinished();

protected slots:
    void msg(const char* fl, int ln, const char* fn, const QString& msg, int val);

public:
    Q_INVOKABLE bool setScriptValueThis(const QScriptValue& scriptValue);
    Q_INVOKABLE QScriptValue getClient(qintptr descriptor);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    VORNTcpThread* senderThread() const;
    VORNTcpThread* clientOf(qintptr descriptor) const;
    QSslSocket* acceptedSocket(qintptr descriptor);
    void wireClient(VORNTcpThread* thread);
    void report(const char* function, const QString& text, int level);
    VornArgumentRefusal refusal() const;

    QScriptEngine* m_engine;
    VORNAcceptor* m_acceptor;
    VornTcpServerTls m_tls;
    QHostAddress m_listenAddress = QHostAddress(QHostAddress::Any);
    QString m_listenAddr;
    quint16 m_listenPort = 0;
    int m_mode = 0;
    QDateTime m_created;
    int m_tcpVer = 0;
};

#endif
