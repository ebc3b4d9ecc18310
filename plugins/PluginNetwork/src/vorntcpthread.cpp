/*
 * Represents one accepted TCP client on the server's side: it hands the socket to a worker and
 * answers questions about the connection. Addresses, ports and the peer name are copied at
 * construction, and encryption details arrive later by signal, so the getters never touch the
 * socket itself. Compression, tracing and the verification mode are asked of the server at each
 * call.
 */
#include "vorntcpthread.h"

#include "vornaddresstext.h"
#include "vorntcpserver.h"
#include "vorntcpsocketworker.h"

VORNTcpThread::VORNTcpThread(QSslSocket* socket, VORNTcpServer* server)
    : VORNClientThread(server, qint64(socket->socketDescriptor()), settingsOf(server))
    , m_server(server)
    , m_localAddress(socket->localAddress())
    , m_peerAddress(socket->peerAddress())
    , m_localPort(socket->localPort())
    , m_peerPort(socket->peerPort())
    , m_peerName(socket->peerName())
{
    // Reads are gathered only for a raw stream with no stop character or word, where nothing marks
    // a message's end. An interval of 0 becomes 1, since 0 passed to the worker stands for no
    // gathering.
    const bool coalesce = raw() && stopChar() == 0 && stopWord().isEmpty();
    auto* worker = new VORNTcpSocketWorker(socket, server->ssl(), coalesce ? qMax(int(intrval()), 1) : 0);
    wire(socket, worker);
    // Queued, so the session map is written in this object's thread and not in the worker's.
    connect(worker, &VORNTcpSocketWorker::encrypted, this, &VORNTcpThread::workerEncrypted, Qt::QueuedConnection);
}

// Static because it runs while the base class is being constructed, before this class's members
// exist. The framing is passed by address, so the server's own object is referred to.
VORNClientThread::Settings VORNTcpThread::settingsOf(const VORNTcpServer* server)
{
    return {&server->framing(), server->traceLog(), server->timeout(), server->intrval(), qint8(server->stopChar()),
            server->stopWord(), false, true, server->idleTimeout(), server->maxFrameSize()};
}

bool VORNTcpThread::serverCompressor() const
{
    return m_server && m_server->compressor();
}

bool VORNTcpThread::serverTrace() const
{
    return m_server && m_server->traceLog();
}

QString VORNTcpThread::sendLine(bool rawSend, qint64 size) const
{
    const QString encrypted = tr("зашифрованное") + QLatin1Char(' ');
    if (rawSend)
        return tr("отправить %1%2сообщение для %3:%4 %5 b")
            .arg(crypt() ? encrypted : QStringLiteral(" "), QString(), peerAddress())
            .arg(m_peerPort)
            .arg(size);
    // Encryption takes precedence in the text: a message both compressed and encrypted is
    // described as encrypted only.
    const QString kind = crypt() ? encrypted : (compressor() ? tr("упакованное") + QLatin1Char(' ') : QString());
    return tr("отправить %1сообщение для %2:%3 %4 b").arg(kind, peerAddress()).arg(m_peerPort).arg(size);
}

void VORNTcpThread::emitVersionChange(quint8 peerVersion, quint8 ownVersion)
{
    emit protoSelfChange(qintptr(m_descriptor), peerVersion, ownVersion);
}

void VORNTcpThread::emitSocketError(int code)
{
    // Two overloads are emitted, first the bare code, then the one with the peer's address and
    // port. The code is stored between them, so a slot called directly by the first does not yet
    // find it in m_lastErr.
    emit error(QAbstractSocket::SocketError(code));
    slError(QAbstractSocket::SocketError(code));
}

void VORNTcpThread::slError(QAbstractSocket::SocketError code)
{
    m_lastErr = int(code);
    emit error(peerAddress(), m_peerPort, qintptr(m_descriptor), m_lastError);
}

void VORNTcpThread::workerEncrypted(const QVariantMap& info)
{
    m_session = info;
}

bool VORNTcpThread::isLocal()
{
    // A negative value means not yet determined; 0 and 1 hold the cached answer. A null address
    // gives false without filling the cache.
    if (m_local >= 0)
        return m_local == 1;
    if (m_peerAddress.isNull())
        return false;
    m_local = VORNAddressText::isLocal(m_peerAddress) ? 1 : 0;
    return m_local == 1;
}

int VORNTcpThread::tcpVer() const
{
    return m_localAddress.isNull() ? 0 : VORNAddressText::version(m_localAddress);
}

QString VORNTcpThread::localAddress() const
{
    return VORNAddressText::text(m_localAddress);
}

QString VORNTcpThread::localAddressV6() const
{
    return VORNAddressText::textV6(m_localAddress);
}

QString VORNTcpThread::peerAddress() const
{
    return VORNAddressText::text(m_peerAddress);
}

QString VORNTcpThread::peerAddressV6() const
{
    return VORNAddressText::textV6(m_peerAddress);
}

QString VORNTcpThread::sessionText(const char* key) const
{
    // The fallback covers both an empty session, as before encryption is reported, and a key the
    // session lacks.
    return m_session.value(QLatin1String(key), QStringLiteral("NoEncrypted")).toString();
}

QString VORNTcpThread::protocolString() const
{
    // The session map outlives the connection, so a closed one is ruled out first.
    return isOpen() ? sessionText("sslProto") : QStringLiteral("UnknownProtocol");
}

QString VORNTcpThread::verifyMode() const
{
    return m_server ? m_server->verifyMode() : QStringLiteral("unknown");
}

QVariant VORNTcpThread::clientInfo()
{
    // Starts from the session details, so the entries below replace any of the same name.
    QVariantMap info = m_session;
    info.insert(QStringLiteral("addr"), peerAddress());
    info.insert(QStringLiteral("port"), int(m_peerPort));
    info.insert(QStringLiteral("socketDescriptor"), quint64(m_descriptor));
    info.insert(QStringLiteral("protoIsCrypt"), crypt());
    info.insert(QStringLiteral("protoVerSelf"), int(protoSelf()));
    info.insert(QStringLiteral("protoVerDest"), int(protoDest()));
    info.insert(QStringLiteral("bytes_in"), qint64(inCountBytes()));
    info.insert(QStringLiteral("bytes_out"), qint64(outCountBytes()));
    info.insert(QStringLiteral("count_in"), qint64(inCount()));
    info.insert(QStringLiteral("count_out"), qint64(outCount()));
    info.insert(QStringLiteral("tcpIpVer"), tcpVer());
    info.insert(QStringLiteral("verifyMode"), verifyMode());
    return info;
}
