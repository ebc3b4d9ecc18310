/*
 * Fits the general socket worker to a QLocalSocket by overriding its socket hooks. wireSocket
 * connects the signals directly, so the handlers run inside the socket's own call. The state and
 * descriptor queries accept a missing socket, while limiting, flushing and aborting need one.
 */
#include "vornlocalsocketworker.h"

VORNLocalSocketWorker::VORNLocalSocketWorker(QLocalSocket* socket, int coalesceMs)
    : VORNSocketWorker(socket, coalesceMs)
{
}

void VORNLocalSocketWorker::wireSocket()
{
    QLocalSocket* local = socket();
    connect(local, &QLocalSocket::readyRead, this, &VORNLocalSocketWorker::readSocket, Qt::DirectConnection);
    connect(local, &QLocalSocket::disconnected, this, &VORNLocalSocketWorker::socketDisconnected, Qt::DirectConnection);
    connect(local, &QLocalSocket::errorOccurred, this, &VORNLocalSocketWorker::socketError, Qt::DirectConnection);
}

bool VORNLocalSocketWorker::socketConnected() const
{
    return socket() && socket()->state() == QLocalSocket::ConnectedState;
}

void VORNLocalSocketWorker::limitReadBuffer(qint64 bytes)
{
    socket()->setReadBufferSize(bytes);
}

void VORNLocalSocketWorker::flushSocket()
{
    socket()->flush();
}

qintptr VORNLocalSocketWorker::plainDescriptor() const
{
    return socket() ? socket()->socketDescriptor() : -1;
}

void VORNLocalSocketWorker::abortSocket()
{
    socket()->abort();
}

void VORNLocalSocketWorker::socketError(QLocalSocket::LocalSocketError error)
{
    // The parameter hides the signal of the same name, so the signal has to be reached through
    // this.
    emit this->error(int(error), m_socket ? m_socket->errorString() : QString());
}
