/*
 * Stands for one accepted client on the server's side. The constructor copies addresses, ports and
 * peer name out of the socket before a worker takes it over, so the getters answer from the
 * copies. When the worker reports a finished handshake, its map becomes m_session, from which the
 * TLS properties and clientInfo() read.
 */
#include "vorntcpthread.h"

#include "vorn_sslutils.h"
#include "vornaddresstext.h"
#include "vorntcplinkreport.h"
#include "vorntcpservertls.h"
#include "vorntcpsocketworker.h"

VORNTcpThread::VORNTcpThread(QSslSocket* socket, QObject* server, const VornFramedServerSettings& settings,
                             const VornTcpServerTls& tls)
    : VORNClientThread(server, qint64(socket->socketDescriptor()), settings)
    , m_tls(tls)
    , m_localAddress(socket->localAddress())
    , m_peerAddress(socket->peerAddress())
    , m_localPort(socket->localPort())
    , m_peerPort(socket->peerPort())
    , m_peerName(socket->peerName())
{
    auto* worker = new VORNTcpSocketWorker(socket, tls.ssl, coalesceMs());
    // A plain link costs the script's thread no more than its messages
    // there; a TLS handshake and its ciphers stay off it.
    wire(socket, worker, tls.ssl ? Home::OwnThread : Home::ServerThread);
    // Queued, so m_session is written in this object's thread even when the worker emits from its
    // own; without that the getters could read it during the write.
    connect(worker, &VORNTcpSocketWorker::encrypted, this, &VORNTcpThread::workerEncrypted, Qt::QueuedConnection);
}

QString VORNTcpThread::sendLine(bool rawSend, qint64 size) const
{
    return VornTcpLinkReport::sendLine(rawSend, crypt(), compressor(), peerAddress(), m_peerPort, size);
}

void VORNTcpThread::emitVersionChange(quint8 peerVersion, quint8 ownVersion)
{
    emit protoSelfChange(qintptr(m_descriptor), peerVersion, ownVersion);
}

void VORNTcpThread::emitSocketError(int code)
{
    // Both overloads of error go out, the bare code first; slError() then stores the code and
    // emits address, port, descriptor and text.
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
    // m_local is -1 until known, then 0 or 1. A null peer address answers false without being
    // remembered.
    if (m_local >= 0)
        return m_local == 1;
    if (m_peerAddress.isNull())
        return false;
    m_local = VornAddressText::isLocal(m_peerAddress) ? 1 : 0;
    return m_local == 1;
}

int VORNTcpThread::tcpVer() const
{
    return m_localAddress.isNull() ? 0 : VornAddressText::version(m_localAddress);
}

QString VORNTcpThread::localAddress() const
{
    return VornAddressText::text(m_localAddress);
}

QString VORNTcpThread::localAddressV6() const
{
    return VornAddressText::textV6(m_localAddress);
}

QString VORNTcpThread::peerAddress() const
{
    return VornAddressText::text(m_peerAddress);
}

QString VORNTcpThread::peerAddressV6() const
{
    return VornAddressText::textV6(m_peerAddress);
}

QString VORNTcpThread::sessionText(const char* key) const
{
    // Before the session has arrived, and on a plain link, the key is missing and "NoEncrypted"
    // comes back.
    return m_session.value(QLatin1String(key), QStringLiteral("NoEncrypted")).toString();
}

QString VORNTcpThread::protocolString() const
{
    return isOpen() ? sessionText("sslProto") : QStringLiteral("UnknownProtocol");
}

QString VORNTcpThread::verifyMode() const
{
    return VORN_SSLUtils::verifyModeName(m_tls.verifyMode);
}

QVariant VORNTcpThread::clientInfo()
{
    // Starts from the session map, so a plain link lists only the link's own fields; they replace
    // session entries of the same key.
    QVariantMap info = m_session;
    info.insert(QStringLiteral("addr"), peerAddress());
    info.insert(QStringLiteral("port"), int(m_peerPort));
    info.insert(QStringLiteral("socketDescriptor"), quint64(m_descriptor));
    m_framing.addLinkState(&info, traffic());
    info.insert(QStringLiteral("tcpIpVer"), tcpVer());
    info.insert(QStringLiteral("verifyMode"), verifyMode());
    return info;
}
