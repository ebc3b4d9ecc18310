#ifndef VORNLOCALTHREAD_H
#define VORNLOCALTHREAD_H

#include <QtNetwork/QLocalSocket>

#include "vornclientthread.h"
#include "vornlocalsocketerror.h"

class VORNLocalServer;

// One accepted client of a local server, keyed by its socket descriptor.
class VORNLocalThread : public VORNClientThread
{
    Q_OBJECT
    Q_PROPERTY(QVariant socketDescriptor READ socketDescriptorValue)

public:
    VORNLocalThread(QLocalSocket* socket, VORNLocalServer* server);

    QVariant socketDescriptorValue() const { return QVariant(quint64(m_descriptor)); }

signals:
    void error(quintptr descriptor, const QString& text);
    void error(QLocalSocket::LocalSocketError code);
    void protoSelfChange(quintptr descriptor, uchar peerVersion, uchar ownVersion);

public slots:
    QVariant clientInfo();

protected slots:
    void slError(QLocalSocket::LocalSocketError code);

protected:
    void emitVersionChange(quint8 peerVersion, quint8 ownVersion) override;
    void emitSocketError(int code) override;
    QString sendLine(bool rawSend, qint64 size) const override;
    bool serverCompressor() const override;
    bool serverTrace() const override;

private:
    static Settings settingsOf(const VORNLocalServer* server);

    QPointer<VORNLocalServer> m_server;
    QString m_fullServerName;
    QString m_serverName;
};

#endif
