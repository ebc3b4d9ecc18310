#ifndef VORNTCPSOCKETWORKER_H
#define VORNTCPSOCKETWORKER_H

#include <QVariantMap>
#include <QtNetwork/QSslSocket>

#include "vornsocketworker.h"

// The socket worker of one accepted TCP client: starts the server side of
// the TLS handshake when the server has a key and certificate, and reports
// the session once the handshake is done.
class VORNTcpSocketWorker : public VORNSocketWorker
{
    Q_OBJECT
public:
    VORNTcpSocketWorker(QSslSocket* socket, bool encrypt, int coalesceMs);

    // The session record of an encrypted socket.
    static QVariantMap sessionInfo(const QSslSocket* socket);

signals:
    void encrypted(const QVariantMap& info);

protected:
    void wireSocket() override;
    void startSocket() override;
    bool socketConnected() const override;
    void abortSocket() override;
    void flushSocket() override;
    void limitReadBuffer(qint64 bytes) override;
    qintptr plainDescriptor() const override;

private slots:
    void socketError(QAbstractSocket::SocketError error);
    void socketEncrypted();

private:
    QSslSocket* socket() const { return static_cast<QSslSocket*>(m_socket.data()); }

    bool m_encrypt;
};

#endif
