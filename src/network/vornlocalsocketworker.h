/*
 * Declares the local-socket form of the socket worker, whose overrides reach the socket through
 * one typed accessor.
 */
#ifndef VORNLOCALSOCKETWORKER_H
#define VORNLOCALSOCKETWORKER_H

#include <QtNetwork/QLocalSocket>

#include "vornlocalsocketerror.h"
#include "vornsocketworker.h"

// The socket worker of one accepted local client.
class VORNLocalSocketWorker : public VORNSocketWorker
{
    Q_OBJECT
public:
    VORNLocalSocketWorker(QLocalSocket* socket, int coalesceMs);

protected:
    void wireSocket() override;
    bool socketConnected() const override;
    void abortSocket() override;
    void flushSocket() override;
    void limitReadBuffer(qint64 bytes) override;
    qintptr plainDescriptor() const override;

private slots:
    void socketError(QLocalSocket::LocalSocketError error);

private:
    // The cast is unchecked: it relies on m_socket holding the QLocalSocket that the constructor
    // took. A null pointer stays null.
    QLocalSocket* socket() const { return static_cast<QLocalSocket*>(m_socket.data()); }
};

#endif
