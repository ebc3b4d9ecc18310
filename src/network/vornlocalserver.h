#ifndef VORNLOCALSERVER_H
#define VORNLOCALSERVER_H

#include <QDateTime>
#include <QScriptValue>
#include <QVariant>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include "vornlocalsocketerror.h"

#include "vornframedproperties.h"
#include "vornframedservercore.h"

class QScriptEngine;
class VORNAcceptor;
class VORNLocalThread;

// A listening local socket. Every accepted connection gets a client thread
// (VORNLocalThread) keyed by its socket descriptor; the server relays their
// events as signals carrying that descriptor and sends to one client or all.
// At most clientLimit clients are served at once; a connection beyond that
// is closed at once. The acceptor accepts in place of Qt's own, so the socket
// file stays through a spell without descriptors. The framed-server core below it holds the clients
// and their settings.
class VORNLocalServer : public QLocalServer, public VornFramedServerCore
{
    Q_OBJECT
    VORN_FRAMED_PROPERTIES(double)
    VORN_FRAMED_SERVER_PROPERTIES
    Q_PROPERTY(bool isWork READ isListening)
    Q_PROPERTY(bool worldAccess READ worldAccess WRITE setWorldAccess)
    Q_PROPERTY(QString pipe_fullName READ fullServerName)
    Q_PROPERTY(QString pipe_name READ serverName WRITE setPipeName)
    VORN_FRAMED_FOLLOWED_PROPERTIES

public:
    VORNLocalServer(QObject* parent, QScriptEngine* engine);
    ~VORNLocalServer() override;

    bool worldAccess() const { return m_worldAccess; }
    void setWorldAccess(bool on);
    void setPipeName(const QString& name);

    qint64 sendClient(VORNLocalThread* thread, const QVariant& message);
    // Not a slot: beside the script form a script call would be ambiguous.
    qlonglong sendClient(const QVariant& mess, const QVariant& socketDescriptor);

signals:
    void readyRead(const QVariant& message, quintptr descriptor);
    void incomingConnection(const QString& serverName, quintptr descriptor);
    void connected(quintptr descriptor);
    void disconnected(quintptr descriptor);
    void error(quintptr descriptor, const QString& text);
    void error2(quintptr descriptor, int code);
    void protoSelfChange(quintptr descriptor, uchar peerVersion, uchar ownVersion);
    void s_msg(const char* file, int line, const char* function, const QString& text, int level);

public slots:
    void slError(QLocalSocket::LocalSocketError code);
    void inc_in(qlonglong bytes);
    void inc_out(qlonglong bytes);
    // A ByteArray goes as its bytes, as the TCP server sends it.
    void sendAllClients(const QScriptValue& mess);
    qlonglong sendClient(const QScriptValue& mess, const QScriptValue& socketDescriptor);
    QDateTime serverWorkTime() const { return m_created; }
    bool serverStart(const QString& name);
    bool serverStart();
    bool serverStop();
    bool serverStartStop();
    void removeClient(quintptr descriptor);
    void removeAllCliens();
    QVariant clientInfo(quintptr descriptor);

private slots:
    void ReadyRead(const QVariant& clientMessage);
    void clientConnected();
    void clientDisconnected();
    void clientThreadFinished();

protected slots:
    void msg(const char* fl, int ln, const char* fn, const QString& msg, int val);

public:
    Q_INVOKABLE bool setScriptValueThis(const QScriptValue& scriptValue);
    Q_INVOKABLE QScriptValue getClient(quintptr descriptor);

protected:
    void incomingConnection(quintptr descriptor) override;

private:
    VORNLocalThread* senderThread() const;
    VORNLocalThread* clientOf(quintptr descriptor) const;
    QString generatedName() const;
    void acceptInstead();
    void report(const char* function, const QString& text, int level);

    QScriptEngine* m_engine;
    VORNAcceptor* m_acceptor;
    bool m_worldAccess = false;
    QString m_name;
    QDateTime m_created;
};

#endif
