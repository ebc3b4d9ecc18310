#include "vornlocalthread.h"

#include "vornlocalserver.h"
#include "vornlocalsocketworker.h"

VORNLocalThread::VORNLocalThread(QLocalSocket* socket, VORNLocalServer* server)
    : VORNClientThread(server, qint64(socket->socketDescriptor()), settingsOf(server))
    , m_server(server)
    , m_fullServerName(socket->fullServerName())
    , m_serverName(socket->serverName())
{
    const bool coalesce = raw() && stopChar() == 0 && stopWord().isEmpty();
    wire(socket, new VORNLocalSocketWorker(socket, coalesce ? qMax(int(intrval()), 1) : 0));
}

VORNClientThread::Settings VORNLocalThread::settingsOf(const VORNLocalServer* server)
{
    return {&server->framing(), server->traceLog(), server->timeout(), server->intrval(), qint8(server->stopChar()),
            server->stopWord(), true, false, 0, server->maxFrameSize()};
}

bool VORNLocalThread::serverCompressor() const
{
    return m_server && m_server->compressor();
}

bool VORNLocalThread::serverTrace() const
{
    return m_server && m_server->traceLog();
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
    emit error(QLocalSocket::LocalSocketError(code));
    emit error(quintptr(m_descriptor), m_lastError);
}

void VORNLocalThread::slError(QLocalSocket::LocalSocketError)
{
    emit error(quintptr(m_descriptor), m_lastError);
}

QVariant VORNLocalThread::clientInfo()
{
    return m_framing.connectionInfo(m_fullServerName, m_serverName, quint64(m_descriptor),
                                    {qint64(inCount()), qint64(outCount()), qint64(inCountBytes()), qint64(outCountBytes())});
}
