#ifndef VORNPORTCOUNTERS_H
#define VORNPORTCOUNTERS_H

#include <QMutex>
#include <QVariantMap>

#include "vorneventrate.h"
#include "vornexchangecounts.h"

// The counters of one port, with their own lock: outcomes, bytes each way
// and the frame rate over a window of at most 2048 frames, 0 once no frame
// came for two minutes.
class VornPortCounters
{
public:
    VornPortCounters();

    // n bytes went out or came in: one frame of the rate, and with
    // countsOk one more good outcome.
    void addWritten(quint64 n, bool countsOk);
    void addRead(quint64 n, bool countsOk);
    void addOutcome(bool ok);
    void clear();

    // Frames per second; a stale window is dropped first.
    double framesPerSec();
    void dropStaleWindow();
    // "ok", "er", "read_bytes", "write_bytes", "framesPerSec"; the rate to
    // three decimals, or as a single-precision number.
    QVariantMap map(bool rounded);

private:
    void addFrame(quint64* bytes, quint64 n, bool countsOk);
    double rateLocked();

    QMutex m_mutex;
    VornExchangeCounts m_counts;
    VornEventRate m_frames;
};

#endif
