/*
 * Drives the QSslSocket of one client for the worker base class: it hooks up the socket's signals,
 * starts the server side of TLS when asked to encrypt, and turns the finished handshake into a
 * session map that goes out with encrypted. The remaining overrides pass state, flush, abort and
 * read limit through socket(), the base class's m_socket cast to its real type.
 */
#include "vorntcpsocketworker.h"

#include "vorn_sslutils.h"

VORNTcpSocketWorker::VORNTcpSocketWorker(QSslSocket* socket, bool encrypt, int coalesceMs)
    : VORNSocketWorker(socket, coalesceMs), m_encrypt(encrypt)
{
}

void VORNTcpSocketWorker::wireSocket()
{
    QSslSocket* tcp = socket();
    // Direct connections run the slots inside the socket's own emission, so errorString() still
    // describes the error being reported.
    connect(tcp, &QSslSocket::readyRead, this, &VORNTcpSocketWorker::readSocket, Qt::DirectConnection);
    connect(tcp, &QSslSocket::disconnected, this, &VORNTcpSocketWorker::socketDisconnected, Qt::DirectConnection);
    connect(tcp, &QSslSocket::errorOccurred, this, &VORNTcpSocketWorker::socketError, Qt::DirectConnection);
    connect(tcp, &QSslSocket::encrypted, this, &VORNTcpSocketWorker::socketEncrypted, Qt::DirectConnection);
}

// Certificate errors are never ignored here: a peer the verification mode
// rejects ends as a socket error.
void VORNTcpSocketWorker::startSocket()
{
    if (m_encrypt)
        socket()->startServerEncryption();
}

bool VORNTcpSocketWorker::socketConnected() const
{
    return socket() && socket()->state() == QAbstractSocket::ConnectedState;
}

void VORNTcpSocketWorker::limitReadBuffer(qint64 bytes)
{
    socket()->setReadBufferSize(bytes);
}

void VORNTcpSocketWorker::flushSocket()
{
    socket()->flush();
}

qintptr VORNTcpSocketWorker::plainDescriptor() const
{
    // An encrypted link gives -1 like a missing socket, since bytes written to the bare descriptor
    // would bypass TLS.
    return m_encrypt || !socket() ? -1 : socket()->socketDescriptor();
}

void VORNTcpSocketWorker::abortSocket()
{
    socket()->abort();
}

void VORNTcpSocketWorker::socketError(QAbstractSocket::SocketError error)
{
    emit this->error(int(error), m_socket ? m_socket->errorString() : QString());
}

void VORNTcpSocketWorker::socketEncrypted()
{
    emit encrypted(sessionInfo(socket()));
}

QVariantMap VORNTcpSocketWorker::sessionInfo(const QSslSocket* socket)
{
    QVariantMap info;
    if (!socket)
        return info;
    const QSslCipher cipher = socket->sessionCipher();
    VORN_SSLUtils::clientInfo(cipher, info);
    info.insert(QStringLiteral("sslProto"), VORN_SSLUtils::linkProtocolText(cipher));
    info.insert(QStringLiteral("sslProtocol"), int(cipher.protocol()));
    info.insert(QStringLiteral("encrypted"), true);
    return info;
}
