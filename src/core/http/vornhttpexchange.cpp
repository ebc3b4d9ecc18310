/*
 * Holds the state of one connection's exchange: its socket, the input read ahead, the parser and
 * the answer being built. The queries about the socket rest on the pointers that adoptSocket sets
 * and that are nulled when the socket is destroyed. Two looked-up values are kept after their
 * first use: whether the peer is local, which outlasts the resets, and the MIME type, which
 * resetAnswer drops. Between requests resetRequest clears the parser as well, while resetAnswer
 * leaves it alone.
 */
#include "vornhttpexchange.h"

#include <QNetworkInterface>
#include <QSslSocket>

#include <sys/ioctl.h>

#include "vornhttpaddress.h"
#include "vornmimetypes.h"
#include "vornmonotonicclock.h"

VornHttpExchange::VornHttpExchange(QObject* owner, VornHttpHost* host, std::function<void()> idleExpired)
    : owner(owner), host(host), idleTimer(std::move(idleExpired)), idle(owner)
{
}

int VornHttpExchange::openDescriptor() const
{
    // Callers take -1 as no open descriptor and make no system call on it.
    return socketConnected() && socket->isValid() ? int(socket->socketDescriptor()) : -1;
}

void VornHttpExchange::adoptSocket(QAbstractSocket* accepted)
{
    socket = accepted;
    tls = qobject_cast<QSslSocket*>(accepted);
    // With the owner as context, Qt drops this connection when the owner goes; until then the
    // lambda uses this exchange, which must therefore still exist.
    if (accepted)
        QObject::connect(accepted, &QObject::destroyed, owner, [this] {
            socket = nullptr;
            tls = nullptr;
        });
}

bool VornHttpExchange::isEncrypted() const
{
    QSslSocket* ssl = tlsSocket();
    return ssl && ssl->isEncrypted();
}

QString VornHttpExchange::peerAddress() const
{
    return socketAlive() ? VornHttp::ipv4Text(socket->peerAddress()) : QStringLiteral("0.0.0.0-");
}

bool VornHttpExchange::isLocal()
{
    if (!socketAlive())
        return false;
    // A negative value means not looked up yet; 1 is local, 0 is not.
    if (localPeer >= 0)
        return localPeer == 1;
    const QHostAddress peer = socket->peerAddress();
    bool ok = false;
    const quint32 v4 = peer.toIPv4Address(&ok);
    // A loopback peer is local without asking the system for its interfaces.
    if (peer.isLoopback() || (ok && QHostAddress(v4).isLoopback())) {
        localPeer = 1;
        return true;
    }
    const QList<QHostAddress> own = QNetworkInterface::allAddresses();
    // An IPv4 client on an IPv6 socket has a mapped address, while the interfaces list the plain
    // one; so both forms are compared.
    const bool local = own.contains(peer) || (ok && own.contains(QHostAddress(v4)));
    localPeer = local ? 1 : 0;
    return local;
}

qint64 VornHttpExchange::inputHeld() const
{
    // For an unbuffered socket only the own input counts; bytes still queued in the system are
    // left to inputWaiting.
    const qint64 inSocket = socketAlive() && !VornHttpInput::isUnbuffered(socket) ? socket->bytesAvailable() : 0;
    return input.size() + inSocket;
}

// Looks from the nearest place to the farthest: input already held, TLS bytes not yet decrypted,
// then the system's queue. A failing ioctl counts as nothing waiting, and so does a peer that has
// merely closed, as its queue holds 0 bytes.
bool VornHttpExchange::inputWaiting() const
{
    if (holdsUnreadInput())
        return true;
    if (QSslSocket* ssl = tlsSocket(); ssl && ssl->encryptedBytesAvailable() > 0)
        return true;
    const int descriptor = openDescriptor();
    int queued = 0;
    return descriptor >= 0 && ::ioctl(descriptor, FIONREAD, &queued) == 0 && queued > 0;
}

const QMimeType& VornHttpExchange::answerMimeType(const QString& absolutePath)
{
    // The first path asked for decides; until resetAnswer a different path would still get the
    // same type.
    if (!mimeTypeFound) {
        mimeType = fileAnswer.sends(absolutePath)
            ? VornMimeTypes::ofAnswerFile(absolutePath, fileAnswer.fileSize(), fileAnswer.modified())
            : VornMimeTypes::ofAnswerFile(absolutePath);
        mimeTypeFound = true;
    }
    return mimeType;
}

VornHttpResponse::Context VornHttpExchange::answerContext()
{
    VornHttpResponse::Context context;
    context.localPeer = isLocal();
    // Only a cookie names the host and its lifetime. The server is asked
    // only then: a connection that its server deletes still answers, while
    // the server is half gone.
    if (!response.cookieForSend().isEmpty()) {
        context.host = requestHost();
        context.cookieLifeSec = settings().liveTimeNotUseCookieSec;
    }
    // Nanoseconds become whole milliseconds, the rest cut off: 12999999 gives 12.
    context.generatedTime = VornHttpResponse::secondsText((VornMonotonicClock::nowNs() - requestStartNs) / 1000000);
    return context;
}

void VornHttpExchange::resetRequest()
{
    parser.reset();
    resetAnswer();
}

void VornHttpExchange::resetAnswer()
{
    // A fresh QMimeType allocates, and asking the old one reads its private
    // part, far from the connection: a JSON answer never looked one up.
    if (mimeTypeFound) {
        mimeType = QMimeType();
        mimeTypeFound = false;
    }
    bodyReader.clear();
    response.clear();
    // Unless it is set anew later, the generated time of the next answer counts from this reset.
    requestStartNs = VornMonotonicClock::nowNs();
    cgi = false;
    fileAnswer.freeBuffer();
}
