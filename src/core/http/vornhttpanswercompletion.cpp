#include "vornhttpanswercompletion.h"

#include <QSslSocket>

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include "vornhttpanswerwriter.h"
#include "vornhttpexchange.h"
#include "vornhttplog.h"

VornHttpAnswerCompletion::VornHttpAnswerCompletion(VornHttpExchange& exchange, VornHttpAnswerWriter& writer)
    : m_exchange(exchange), m_writer(writer)
{
}

bool VornHttpAnswerCompletion::write(bool dynamics)
{
    if (!m_exchange.socketAlive() || m_exchange.state.isFinished())
        return false;
    m_writer.write(dynamics ? QT_TR_NOOP("динамический") : QT_TR_NOOP("статический"));
    return true;
}

void VornHttpAnswerCompletion::finish()
{
    m_writer.flush();
    m_exchange.state.answerFinished();
    m_exchange.resetRequest();
}

// A pipelining client has its next request in the socket already; no new
// readyRead would come for it.
VornHttpAnswerCompletion::After VornHttpAnswerCompletion::proceed()
{
    VornHttpExchange& x = m_exchange;
    if (!x.socketAlive())
        return After::Nothing;
    if (x.state.endsAfterAnswer())
        return m_writer.startClosing() ? After::Closing : After::ClientEnded;
    // A client that sends requests and reads none of the answers would
    // have them all held here: the next request is read once this answer
    // has left.
    if (holdsOutput()) {
        x.state.outputHeld();
        return After::Draining;
    }
    // One whose client has gone may stand on the idle list until its end:
    // its place is the cheapest to give up.
    if (x.holdsUnreadInput())
        return After::ReadOn;
    x.idle.join();
    return After::Waiting;
}

// What the client sent meanwhile was left unread, of which an unbuffered
// socket tells no more: it is read on in any case.
VornHttpAnswerCompletion::After VornHttpAnswerCompletion::outputWritten()
{
    VornHttpExchange& x = m_exchange;
    if (!x.socketAlive() || !x.state.isDraining() || holdsOutput())
        return After::Nothing;
    x.state.outputWritten();
    x.idle.join();
    return After::ReadOn;
}

bool VornHttpAnswerCompletion::holdsOutput() const
{
    return socketHolds() > 0;
}

// Over TLS the socket hands what it is given to its encrypted socket at
// once, which holds it until it is written.
qint64 VornHttpAnswerCompletion::socketHolds() const
{
    const QSslSocket* tls = m_exchange.tlsSocket();
    return m_exchange.socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
}

bool VornHttpAnswerCompletion::setDrop()
{
    VornHttpExchange& x = m_exchange;
    VORN_EXCHANGE_LOG("dropAlive",
                      QStringLiteral("принудительно разорвать соединение с %1:%2").arg(x.peerAddress()).arg(x.peerPort()),
                      LogDetail);
    // Behind a file answer already under way a second answer would land in
    // the file's bytes; the client sees the cut by the missing length.
    if (x.fileAnswer.isSending())
        return false;
    x.response.setDropHead(x.answerContext());
    x.request().requestLine.clear();
    x.request().head.clear();
    return true;
}

bool VornHttpAnswerCompletion::setUnavailable(bool close)
{
    VornHttpExchange& x = m_exchange;
    if (!x.socketAlive() || x.state.isFinished() || x.fileAnswer.isSending())
        return false;
    if (close)
        x.state.closeAsked();
    x.response.setError(503, QString(), x.answerContext());
    return true;
}

qint64 VornHttpAnswerCompletion::unsentOutput() const
{
    if (!m_exchange.socketAlive())
        return -1;
    qint64 unsent = socketHolds();
    if (unsent <= 0)
        return -1;
    const int descriptor = m_exchange.openDescriptor();
    int queued = 0;
    if (descriptor >= 0 && ::ioctl(descriptor, SIOCOUTQ, &queued) == 0)
        unsent += queued;
    return unsent;
}
