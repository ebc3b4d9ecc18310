#ifndef VORNPINGCOUNTERS_H
#define VORNPINGCOUNTERS_H

#include <QMutex>
#include <QVariantMap>

#include "vorneventrate.h"
#include "vornexchangecounts.h"

// The counters of one ping target, shared by every task that names it:
// outcomes, payload bytes, an event rate over a window and the smoothed
// reply time. Every step takes the block's own lock, so script threads may
// read and clear it while the queue thread books.
class VornPingCounters
{
public:
    VornPingCounters();

    void clear();
    // A successful exchange: one "ok", the payload written and read (two
    // events) and the reply time smoothed in.
    void countReply(quint16 dataSize, qint64 nanoseconds);
    // A failed exchange with its code: one "er"; below -2 the request went
    // out, so its payload counts as written.
    void countFailure(quint16 dataSize, qint64 code);
    // A task the queue gave up without an exchange.
    void countDropped();
    // The map scripts read; a window idle for over 120 s starts anew.
    QVariantMap map();
    // The idle test's check of the same window.
    void expireIdleWindow();

private:
    static constexpr qint64 kWindowIdleMs = 120000;

    void resetMeter();
    void mark();
    void expireIdleWindowLocked();
    void smoothReply(qint64 nanoseconds);

    QMutex m_mutex;
    VornExchangeCounts m_counts;
    VornEventRate m_rate;
    double m_replyMs = 0.0;
};

#endif
