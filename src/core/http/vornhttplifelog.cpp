/*
 * Words and grades the log lines of a connection's life by the current log threshold, read afresh
 * at each call, so nothing is kept between calls.
 */
#include "vornhttplifelog.h"

#include "vornhttpexchange.h"
#include "vornhttplog.h"

QString VornHttpLifeLog::line(const VornHttpExchange& x, int id, const QString& event)
{
    // A line may be asked for after the socket has gone; the descriptor then reads -1.
    const QString descriptor = QString::number(x.socketAlive() ? x.socket->socketDescriptor() : -1);
    if (logThreshold() > 5)
        return QStringLiteral("%1 %2 для %3:%4 %5").arg(event, descriptor, x.peerAddress()).arg(x.peerPort()).arg(id);
    if (logThreshold() == 5)
        return QStringLiteral("%1 %2 для %3").arg(event, descriptor, x.peerAddress());
    return QStringLiteral("%1 %2").arg(event, x.peerAddress());
}

int VornHttpLifeLog::level(int levelAtFive, int shownFrom)
{
    const int threshold = logThreshold();
    // With shownFrom 3, threshold 2 gives level 3, which stays unwritten, while threshold 4 passes
    // on to level 1.
    if (threshold < shownFrom)
        return shownFrom;
    if (threshold > 5)
        return 5;
    return threshold == 5 ? levelAtFive : 1;
}

void VornHttpLifeLog::clientGone(const VornHttpExchange& x, int id)
{
    // The socket is read without the check that line() makes, so it must still exist here.
    const QString descriptor = QString::number(x.socket->socketDescriptor());
    // The descriptor shows from threshold 4, not 5 as in line().
    if (logThreshold() > 5)
        VORN_HTTP_LOG_FROM(x.owner, "slotDisconnected",
                           QStringLiteral("разрыв соединения %1 %2:%3 %4").arg(descriptor, x.peerAddress()).arg(x.peerPort()).arg(id),
                           LogVerbose);
    else if (logThreshold() >= 4)
        VORN_HTTP_LOG_FROM(x.owner, "slotDisconnected",
                           QStringLiteral("разрыв соединения %1 %2").arg(descriptor, x.peerAddress()), LogDebug);
    else
        VORN_HTTP_LOG_FROM(x.owner, "slotDisconnected", QStringLiteral("разрыв соединения %1").arg(x.peerAddress()),
                           LogWarning);
}
