/*
 * Declares the client object of a local connection: it turns the base class's hooks into signals
 * that carry the descriptor, and offers the connection's details as variants.
 */
#ifndef VORNLOCALTHREAD_H
#define VORNLOCALTHREAD_H

#include <QtNetwork/QLocalSocket>

#include "vornclientthread.h"
#include "vornlocalsocketerror.h"

// One accepted client of a local server, keyed by its socket descriptor.
class VORNLocalThread : public VORNClientThread
{
    Q_OBJECT
    Q_PROPERTY(QVariant socketDescriptor READ socketDescriptorValue)

public:
    VORNLocalThread(QLocalSocket* socket, QObject* server, const VornFramedServerSettings& settings);

    QVariant socketDescriptorValue() const { return QVariant(quint64(m_descriptor)); }

signals:
    void error(quintptr descriptor, const QString& text);
    // Shares its name with the signal above, so a connect by member pointer has to select the
    // signature.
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

private:
    // Both names are read once, at construction; clientInfo passes on the two, sendLine shows only
    // m_serverName.
    QString m_fullServerName;
    QString m_serverName;
};

#endif
