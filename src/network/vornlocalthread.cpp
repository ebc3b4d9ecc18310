/*
 * Binds the general client thread to a local socket. The constructor reads the descriptor and both
 * names from the socket, then hands it to wire together with a new worker; the reports made later
 * use these stored values.
 */
#include "vornlocalthread.h"

#include "vornlocalsocketworker.h"
#include "vorntrafficcounters.h"

VORNLocalThread::VORNLocalThread(QLocalSocket* socket, QObject* server, const VornFramedServerSettings& settings)
    : VORNClientThread(server, qint64(socket->socketDescriptor()), settings)
    , m_fullServerName(socket->fullServerName())
    , m_serverName(socket->serverName())
{
    wire(socket, new VORNLocalSocketWorker(socket, coalesceMs()), Home::OwnThread);
}

QString VORNLocalThread::sendLine(bool, qint64 size) const
{
    return tr("отправить сообщение в pipe://%1: %2 b").arg(m_serverName).arg(size);
}

void VORNLocalThread::emitVersionChange(quint8 peerVersion, quint8 ownVersion)
{
    emit protoSelfChange(quintptr(m_descriptor), peerVersion, ownVersion);
}

void VORNLocalThread::emitSocketError(int code)
{
    // Two overloads go out in turn: first the bare code, then the descriptor with the text that
    // m_lastError holds.
    emit error(QLocalSocket::LocalSocketError(code));
    emit error(quintptr(m_descriptor), m_lastError);
}

void VORNLocalThread::slError(QLocalSocket::LocalSocketError)
{
    emit error(quintptr(m_descriptor), m_lastError);
}

QVariant VORNLocalThread::clientInfo()
{
    return m_framing.connectionInfo(m_fullServerName, m_serverName, quint64(m_descriptor), traffic());
}
